#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace richtext {

// Decodes the 8-bit text of an RTF document. Windows-1252 is built in, because it is the
// code page of nearly every document and must work whatever the system's converters offer;
// other Windows code pages go through Qt's converters and fall back to Windows-1252.
class CodePageDecoder {
public:
    explicit CodePageDecoder(int codePage = 1252);
    int codePage() const { return codePage_; }
    QString decode(const QByteArray& bytes);

private:
    int codePage_;
    QStringDecoder decoder_;
};

// The Windows-1252 character of a byte (bytes that code page leaves unassigned keep their value).
QChar windows1252Char(unsigned char byte);
// The Windows-1252 byte of a character, or 0 when the code page has none for it.
unsigned char windows1252Byte(QChar character);
// The Windows code page that an RTF font character set (\fcharsetN) names; 0 for the default and
// symbol sets and unknown ones, whose text follows the document's code page.
int codePageOfCharset(int charset);

} // namespace richtext
