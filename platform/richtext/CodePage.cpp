#include "platform/richtext/CodePage.h"

#include <array>

namespace richtext {

namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> upperControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QStringDecoder decoderFor(int codePage) {
    if (codePage == 1252 || codePage <= 0)
        return QStringDecoder();
    if (codePage == 65001)
        return QStringDecoder(QStringDecoder::Utf8);
    const QByteArray name =
        codePage == 10000 ? QByteArray("macintosh") : "windows-" + QByteArray::number(codePage);
    return QStringDecoder(name.constData());
}

} // namespace

QChar windows1252Char(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(upperControlRange[byte - 0x80]);
    return QChar(byte);
}

unsigned char windows1252Byte(QChar character) {
    const char16_t unit = character.unicode();
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<unsigned char>(unit);
    for (std::size_t i = 0; i < upperControlRange.size(); ++i) {
        if (upperControlRange[i] == unit && (unit < 0x80 || unit > 0x9F))
            return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

int codePageOfCharset(int charset) {
    switch (charset) {
    case 0:
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

CodePageDecoder::CodePageDecoder(int codePage) : codePage_(codePage), decoder_(decoderFor(codePage)) {
    if (codePage_ != 1252 && !decoder_.isValid())
        codePage_ = 1252;
}

QString CodePageDecoder::decode(const QByteArray& bytes) {
    if (codePage_ != 1252) {
        decoder_.resetState();
        return decoder_.decode(bytes);
    }
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text.append(windows1252Char(static_cast<unsigned char>(byte)));
    return text;
}

} // namespace richtext
