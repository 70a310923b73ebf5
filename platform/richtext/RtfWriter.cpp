#include "platform/richtext/RichText.h"

#include "platform/base/Win1252.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>

namespace richtext {

namespace {

// 72 points per inch over 96 pixels per inch, so 16 px becomes 12 pt.
constexpr double pointsPerPixel = 72.0 / 96.0;

QByteArray hexByte(unsigned char byte) {
    return "\\'" + QByteArray::number(byte, 16).rightJustified(2, '0');
}

// A character beyond ASCII: \'hh when Windows-1252 has it, else \uN with a question mark for
// readers that know no Unicode (the header sets \uc1).
QByteArray encodedCharacter(QChar c) {
    // Only code points above 0x9F take the byte form, so U+0080 to U+009F never become a \'hh
    // byte.
    if (const auto byte = win1252::encode(QString(c)); byte && c.unicode() > 0x9F)
        return hexByte(static_cast<unsigned char>(byte->at(0)));
    return "\\u" + QByteArray::number(static_cast<qint16>(c.unicode())) + '?';
}

// Text in RTF: ASCII as it is, the rest as encodedCharacter gives it.
QByteArray escapedText(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\\' || unit == u'{' || unit == u'}') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit >= 0x20 && unit < 0x7F) {
            out += static_cast<char>(unit);
        } else if (unit == u'\t') {
            out += "\\tab ";
        } else if (unit == QChar::LineSeparator || unit == u'\n' || unit == u'\r') {
            // Breaks inside a block become line breaks; paragraph breaks come only from the blocks
            // themselves.
            out += "\\line ";
        } else if (unit == 0x00A0) {
            out += "\\~";
        } else if (unit == 0x2011) {
            out += "\\_";
        } else if (unit < 0x20 || unit == QChar::ObjectReplacementCharacter ||
                   unit == QChar::ParagraphSeparator) {
            continue;
        } else {
            out += encodedCharacter(c);
        }
    }
    return out;
}

// A family name in the font table: no control words there but \'hh and \uN, and a semicolon
// would end the entry.
QByteArray fontName(const QString& family) {
    QByteArray out;
    for (const QChar c : family) {
        const char16_t unit = c.unicode();
        if (unit >= 0x20 && unit < 0x7F && unit != u'\\' && unit != u'{' && unit != u'}' && unit != u';')
            out += static_cast<char>(unit);
        else
            out += encodedCharacter(c);
    }
    return out;
}

class Writer {
public:
    explicit Writer(const QTextDocument& document) : document_(document) {
        fonts_.append(document.defaultFont().family());
    }

    QByteArray write() {
        QByteArray body;
        // The body comes first because formatting it fills fonts_ and colors_, which header() then
        // lists.
        for (QTextBlock block = document_.begin(); block.isValid(); block = block.next())
            body += paragraph(block);
        return header() + body + "}\r\n";
    }

private:
    QByteArray header() const {
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n{\\fonttbl";
        for (qsizetype i = 0; i < fonts_.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 " + fontName(fonts_.at(i)) + ";}";
        // The lone semicolon opens the table with its automatic entry. Colours follow in first-use
        // order, with alpha left out.
        out += "}\r\n{\\colortbl ;";
        for (const QRgb rgb : colors_) {
            out += "\\red" + QByteArray::number(qRed(rgb)) + "\\green" + QByteArray::number(qGreen(rgb)) +
                   "\\blue" + QByteArray::number(qBlue(rgb)) + ';';
        }
        return out + "}\r\n\\viewkind4\r\n";
    }

    QByteArray paragraph(const QTextBlock& block) {
        QByteArray out = "\\pard" + alignmentWord(block.blockFormat().alignment());
        // The paragraph mark takes the last fragment's format, or the block's own format for an
        // empty block, so the closing \par group carries the same font and size as the text it
        // ends.
        QTextCharFormat mark = block.charFormat();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            out += '{' + formatWords(fragment.charFormat()) + ' ' + escapedText(fragment.text()) + '}';
            mark = fragment.charFormat();
        }
        return out + '{' + formatWords(mark) + "\\par}\r\n";
    }

    static QByteArray alignmentWord(Qt::Alignment alignment) {
        // Centre wins over justify and right when flags are combined; anything else, left
        // included, gives \ql.
        if (alignment & Qt::AlignHCenter)
            return "\\qc";
        if (alignment & Qt::AlignJustify)
            return "\\qj";
        if (alignment & (Qt::AlignRight))
            return "\\qr";
        return "\\ql";
    }

    QByteArray formatWords(const QTextCharFormat& format) {
        const QFont font = format.font().resolve(document_.defaultFont());
        QByteArray out = "\\f" + QByteArray::number(fontIndex(format, font));
        out += "\\fs" + QByteArray::number(halfPoints(font));
        if (font.bold())
            out += "\\b";
        if (font.italic())
            out += "\\i";
        if (font.underline())
            out += "\\ul";
        if (font.strikeOut())
            out += "\\strike";
        if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
            out += "\\cf" + QByteArray::number(colorIndex(format.foreground().color()));
        if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
            out += "\\highlight" + QByteArray::number(colorIndex(format.background().color()));
        return out;
    }

    static int halfPoints(const QFont& font) {
        // pointSizeF is not positive for a font sized in pixels, so pixels are converted: 16 px
        // gives 12 pt and \fs24, the size in half points. The result is kept between 1 and 1638
        // pt.
        const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * pointsPerPixel;
        return std::clamp(qRound(points * 2), 2, 3276);
    }

    qsizetype fontIndex(const QTextCharFormat& format, const QFont& font) {
        const QStringList families = format.fontFamilies().toStringList();
        const QString family = families.isEmpty() ? font.family() : families.first();
        qsizetype index = fonts_.indexOf(family);
        if (index < 0) {
            fonts_.append(family);
            index = fonts_.size() - 1;
        }
        return index;
    }

    // Colour table indexes start at 1: entry 0 is the automatic colour.
    qsizetype colorIndex(const QColor& color) {
        // Alpha is forced opaque, so colours that differ only in alpha share one entry. The first
        // colour used becomes \cf1.
        const QRgb rgb = color.rgb() | 0xFF000000u;
        qsizetype index = colors_.indexOf(rgb);
        if (index < 0) {
            colors_.append(rgb);
            index = colors_.size() - 1;
        }
        return index + 1;
    }

    const QTextDocument& document_;
    QStringList fonts_;
    QList<QRgb> colors_;
};

} // namespace

QByteArray writeRtf(const QTextDocument& document) {
    return Writer(document).write();
}

} // namespace richtext
