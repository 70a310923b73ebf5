#pragma once

#include <QString>

// The MD5 digest of the password's UTF-8 bytes as 32 lower-case hexadecimal digits.
// Stored digests compare as exact text, so an upper-case digest never matches.
QString passwordDigest(const QString& password);
