// platform/richtext/RichText.h
#pragma once
#include <QByteArray>
#include <QString>
class QTextDocument;
namespace richtext {
// True when the stored text is an RTF document: it begins with "{\rtf" or "{urtf".
bool isRtf(const QByteArray& stored);
// Replaces the document's content with the RTF document (fonts, sizes, bold/italic/underline/strike, colours,
// paragraphs).
void readRtf(const QByteArray& rtf, QTextDocument& document);
// The document as RTF (Windows-1252, \uN with a fallback for other characters).
QByteArray writeRtf(const QTextDocument& document);
// The text of an RTF document; paragraphs and \line become "\n".
QString rtfToPlainText(const QByteArray& rtf);
// The RTF document as light HTML for the banner's marquee: text escaped (&amp; &lt; &gt;),
// <b> <i> <u> <s>, <font color="#rrggbb"> and <span style="font-size:Npt">, <br> for line breaks;
// nothing else (no <html>/<body>, no style sheets). Qt's rich-text engine renders it.
QString rtfToLightHtml(const QByteArray& rtf);
} // namespace richtext
