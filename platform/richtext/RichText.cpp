/*
 * Turns stored message text into a QTextDocument, plain text or light HTML. Text that starts like
 * RTF goes through parseRtf, whose paragraphs and runs become block and character formats, plain
 * lines or nested tags. Any other bytes are decoded as UTF-8 or as Windows-1252 by
 * storedPlainText. Each entry point parses the whole input anew.
 */
#include "platform/richtext/RichText.h"

#include "platform/base/Win1252.h"
#include "platform/richtext/RtfContent.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>
#include <optional>

namespace richtext {

namespace {

// Stored text that is no RTF: UTF-8 when it is valid UTF-8, Windows-1252 otherwise.
QString storedPlainText(const QByteArray& stored) {
    // Any invalid sequence sets hasError, and then the whole text, not just the bad part, is
    // decoded as Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(stored);
    if (!utf8.hasError())
        return text;
    return win1252::decode(stored);
}

QTextCharFormat charFormat(const RunFormat& run) {
    QTextCharFormat format;
    // An empty family leaves the document's default font in place instead of naming none.
    if (!run.family.isEmpty())
        format.setFontFamilies(QStringList{run.family});
    format.setFontPointSize(run.pointSize);
    format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(run.italic);
    format.setFontUnderline(run.underline);
    format.setFontStrikeOut(run.strike);
    if (run.color)
        format.setForeground(QColor(*run.color));
    if (run.background)
        format.setBackground(QColor(*run.background));
    return format;
}

void fillDocument(const RtfContent& content, QTextDocument& document) {
    QTextCursor cursor(&document);
    bool first = true;
    for (const Paragraph& paragraph : content.paragraphs) {
        QTextBlockFormat block;
        block.setAlignment(paragraph.alignment);
        const QTextCharFormat mark = charFormat(paragraph.endFormat);
        // The document starts with one empty block, which the first paragraph takes over; every
        // later paragraph inserts a new block.
        if (first) {
            cursor.setBlockFormat(block);
            // The block's character format carries the formatting of the paragraph mark, so an
            // empty paragraph keeps its size and font.
            cursor.setBlockCharFormat(mark);
            first = false;
        } else {
            cursor.insertBlock(block, mark);
        }
        for (const Run& run : paragraph.runs)
            cursor.insertText(run.text, charFormat(run.format));
    }
}

QString escapedHtml(const QString& text) {
    QString html = text.toHtmlEscaped();
    // Quotes need no escaping in element text, so the entity is turned back into the character.
    html.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    html.replace(QChar::LineSeparator, QStringLiteral("<br>"));
    return html;
}

// The formatting that light HTML keeps.
struct LightFormat {
    std::optional<QRgb> color;
    double pointSize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;

    explicit LightFormat(const RunFormat& f)
        : color(f.color), pointSize(f.pointSize), bold(f.bold), italic(f.italic), underline(f.underline),
          strike(f.strike) {}
    // rtfToLightHtml merges runs whose LightFormat is equal, so runs that differ only in font
    // family or background become one.
    bool operator==(const LightFormat&) const = default;
};

QString lightHtmlRun(const QString& text, const LightFormat& f) {
    QString open;
    QString close;
    // Each tag opens after the earlier ones and closes before them, so the tags nest: a coloured
    // bold italic run gives <font><span><b><i>text</i></b></span></font>.
    const auto wrap = [&](const QString& start, const QString& end) {
        open += start;
        close.prepend(end);
    };
    if (f.color)
        wrap(QStringLiteral("<font color=\"%1\">").arg(QColor(*f.color).name()), QStringLiteral("</font>"));
    wrap(QStringLiteral("<span style=\"font-size:%1pt\">").arg(f.pointSize), QStringLiteral("</span>"));
    if (f.bold)
        wrap(QStringLiteral("<b>"), QStringLiteral("</b>"));
    if (f.italic)
        wrap(QStringLiteral("<i>"), QStringLiteral("</i>"));
    if (f.underline)
        wrap(QStringLiteral("<u>"), QStringLiteral("</u>"));
    if (f.strike)
        wrap(QStringLiteral("<s>"), QStringLiteral("</s>"));
    return open + escapedHtml(text) + close;
}

} // namespace

bool isRtf(const QByteArray& stored) {
    return stored.startsWith("{\\rtf") || stored.startsWith("{urtf");
}

void readRtf(const QByteArray& rtf, QTextDocument& document) {
    const bool undoRedo = document.isUndoRedoEnabled();
    // Loading is kept out of the undo history; the former setting comes back afterwards, and the
    // document counts as unmodified.
    document.setUndoRedoEnabled(false);
    if (isRtf(rtf)) {
        document.clear();
        fillDocument(parseRtf(rtf), document);
    } else {
        document.setPlainText(storedPlainText(rtf));
    }
    document.setUndoRedoEnabled(undoRedo);
    document.setModified(false);
}

QString rtfToPlainText(const QByteArray& rtf) {
    if (!isRtf(rtf))
        return storedPlainText(rtf);
    QStringList paragraphs;
    for (const Paragraph& paragraph : parseRtf(rtf).paragraphs) {
        QString text;
        for (const Run& run : paragraph.runs)
            text += run.text;
        // Line breaks inside a paragraph also become "\n", so the result no longer tells them
        // apart from paragraph ends.
        paragraphs.append(text.replace(QChar::LineSeparator, u'\n'));
    }
    return paragraphs.join(u'\n');
}

QString rtfToLightHtml(const QByteArray& rtf) {
    if (!isRtf(rtf)) {
        QString text = storedPlainText(rtf);
        // "\r\n" is replaced first so that it becomes one break, not two; a lone "\r" then becomes
        // "\n" as well.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        return escapedHtml(text).replace(u'\n', QStringLiteral("<br>"));
    }
    QStringList paragraphs;
    for (const Paragraph& paragraph : parseRtf(rtf).paragraphs) {
        QString html;
        QString text;
        std::optional<LightFormat> format;
        for (const Run& run : paragraph.runs) {
            const LightFormat runFormat(run.format);
            // Text gathers while the format stays the same and is written as one tagged stretch
            // when the format changes. An empty paragraph adds an empty string, so it shows as an
            // extra <br>.
            if (format && !(*format == runFormat)) {
                html += lightHtmlRun(text, *format);
                text.clear();
            }
            format = runFormat;
            text += run.text;
        }
        if (format)
            html += lightHtmlRun(text, *format);
        paragraphs.append(html);
    }
    return paragraphs.join(QStringLiteral("<br>"));
}

} // namespace richtext
