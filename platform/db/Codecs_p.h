#pragma once

// The byte layouts that travel to and from the server, kept apart from the calls that
// carry them. Private to platform/db: the Firebird types stay behind this folder.

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <ibase.h>

#include <vector>

namespace db {

// The event request buffer: a version byte, then for each name its length, the name and
// the count last seen (four bytes, little endian).
QByteArray eventBlock(const QStringList& names);
// The counts of a buffer laid out as eventBlock lays it out, in the names' order; a
// buffer cut short gives the counts of the whole entries only.
std::vector<quint32> countsIn(const QByteArray& block);

QDateTime decodeTimestamp(const ISC_TIMESTAMP& stamp);
ISC_TIMESTAMP encodeTimestamp(const QDateTime& value);

} // namespace db
