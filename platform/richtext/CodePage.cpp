/*
 * Decodes the 8-bit text of RTF by code page. Windows-1252 goes to the project's own table, and
 * other pages go to a QStringDecoder, falling back to Windows-1252 when Qt has no converter.
 * codePageOfCharset turns \fcharset numbers into the code pages the decoder takes.
 */
#include "platform/richtext/CodePage.h"

#include "platform/base/Win1252.h"

namespace richtext {

namespace {

QStringDecoder decoderFor(int codePage) {
    // An invalid decoder marks the case that the own table handles; zero and negative pages count
    // as Windows-1252.
    if (codePage == 1252 || codePage <= 0)
        return QStringDecoder();
    if (codePage == 65001)
        return QStringDecoder(QStringDecoder::Utf8);
    const QByteArray name =
        codePage == 10000 ? QByteArray("macintosh") : "windows-" + QByteArray::number(codePage);
    return QStringDecoder(name.constData());
}

} // namespace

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
        // Each call starts fresh, so a multi-byte character must lie whole within the bytes of one
        // call.
        decoder_.resetState();
        return decoder_.decode(bytes);
    }
    return win1252::decode(bytes);
}

} // namespace richtext
