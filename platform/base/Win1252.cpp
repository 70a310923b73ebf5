/*
 * Converts between Windows-1252 bytes and text, one byte for each character. Only bytes 0x80 to
 * 0x9F differ from their own code point, so decoding looks them up in a 32-entry table and
 * encoding searches that table backwards. byteFor is the one mapping that encode, bytesOf and
 * firstUnrepresentable all use.
 */
#include "platform/base/Win1252.h"

#include <array>

namespace win1252 {
namespace {

// Bytes 0x80 to 0x9F; every other byte has the code point of its own value.
// 0 marks the five bytes that Windows-1252 leaves undefined.
constexpr std::array<char16_t, 32> highControlRange = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<char> byteFor(char16_t unicode) {
    if (unicode < 0x80 || (unicode >= 0xA0 && unicode <= 0xFF))
        return static_cast<char>(unicode);
    // A code point from 0x80 to 0x9F whose byte is undefined maps back to that byte, which undoes
    // decode's pass-through. The other C1 controls have no byte and fall through to the search,
    // where they are not found.
    if (unicode < 0xA0 && highControlRange[unicode - 0x80] == 0)
        return static_cast<char>(unicode);
    for (std::size_t i = 0; i < highControlRange.size(); ++i) {
        if (highControlRange[i] != 0 && highControlRange[i] == unicode)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

QString decode(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Only these 32 bytes are looked up; every other byte keeps its own value, so byte 0x41
        // gives U+0041.
        const bool high = byte >= 0x80 && byte < 0xA0;
        const char16_t mapped = high ? highControlRange[byte - 0x80] : byte;
        // Undefined bytes pass through as the C1 control of the same value, as Windows does.
        text.append(QChar(mapped != 0 ? mapped : byte));
    }
    return text;
}

std::optional<QByteArray> encode(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const auto byte = byteFor(ch.unicode());
        // A single character without a byte makes the whole text fail.
        if (!byte)
            return std::nullopt;
        bytes.append(*byte);
    }
    return bytes;
}

QByteArray bytesOf(const QString& decoded) {
    QByteArray bytes;
    bytes.reserve(decoded.size());
    for (QChar ch : decoded)
        bytes.append(byteFor(ch.unicode()).value_or('?'));
    return bytes;
}

std::optional<QString> firstUnrepresentable(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (byteFor(text[i].unicode()))
            continue;
        // A high surrogate with no low surrogate after it is returned alone.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        return text.mid(i, pair ? 2 : 1);
    }
    return std::nullopt;
}

} // namespace win1252
