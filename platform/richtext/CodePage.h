#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace richtext {

// Decodes the 8-bit text of an RTF document. Windows-1252, the code page of nearly every
// document, uses the project's own table, so it works whatever converters the system offers;
// other code pages go through Qt's converters and fall back to Windows-1252.
class CodePageDecoder {
public:
    explicit CodePageDecoder(int codePage = 1252);
    QString decode(const QByteArray& bytes);

private:
    int codePage_;
    QStringDecoder decoder_;
};

// The Windows code page that an RTF font character set (\fcharsetN) names; 0 for the default and
// symbol sets and unknown ones, whose text follows the document's code page.
int codePageOfCharset(int charset);

} // namespace richtext
