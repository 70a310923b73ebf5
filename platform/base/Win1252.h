#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Windows-1252, the character set of the shared database and of older settings files.
namespace win1252 {

QString decode(const QByteArray& bytes);
// Empty when the text holds a character that Windows-1252 cannot represent.
std::optional<QByteArray> encode(const QString& text);
// The bytes a decoded text was read from: decode gives every byte a character of its own, so
// its text comes back unchanged. A character Windows-1252 lacks becomes '?'.
QByteArray bytesOf(const QString& decoded);
// The first character of the text that Windows-1252 cannot represent, if any: the whole
// character, both halves of a surrogate pair for one outside the Basic Multilingual Plane.
std::optional<QString> firstUnrepresentable(const QString& text);

} // namespace win1252
