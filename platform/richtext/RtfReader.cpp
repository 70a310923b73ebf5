#include "platform/richtext/CodePage.h"
#include "platform/richtext/RtfContent.h"

#include <QColor>
#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <utility>

namespace richtext {

namespace {

// Groups nested deeper than this are dropped with everything they hold, so a hostile document
// cannot make the reader's state grow without end.
constexpr int maxGroupDepth = 256;
constexpr int defaultHalfPoints = 24;
constexpr int smallestHalfPoints = 2;
constexpr int largestHalfPoints = 3276;
constexpr long long largestParameter = 2'000'000'000;

enum class Destination { Text, FontTable, ColorTable, Skip };

struct GroupState {
    Destination destination = Destination::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    bool listMarker = false; // the number or bullet of a list item (\listtext, \pntext)
    int font = -1;           // -1: the document's default font
    int halfPoints = defaultHalfPoints;
    int color = -1; // index into the colour table; -1 or an automatic entry: no colour
    int background = -1;
    int unicodeSkip = 1;
    Qt::Alignment alignment = Qt::AlignLeft;
};

struct FontEntry {
    QString family;
    int codePage = 0;
};

// Destinations whose content is never text of the document.
constexpr std::array<std::string_view, 58> skippedDestinations = {"aftncn",     "aftnsep",
                                                                  "aftnsepc",   "annotation",
                                                                  "atnauthor",  "atndate",
                                                                  "atnicn",     "atnid",
                                                                  "atnparent",  "atnref",
                                                                  "atntime",    "atrfend",
                                                                  "atrfstart",  "author",
                                                                  "background", "bkmkend",
                                                                  "bkmkstart",  "buptim",
                                                                  "comment",    "creatim",
                                                                  "do",         "doccomm",
                                                                  "docvar",     "fldinst",
                                                                  "footer",     "footerf",
                                                                  "footerl",    "footerr",
                                                                  "footnote",   "ftncn",
                                                                  "ftnsep",     "ftnsepc",
                                                                  "header",     "headerf",
                                                                  "headerl",    "headerr",
                                                                  "info",       "keywords",
                                                                  "object",     "objdata",
                                                                  "operator",   "pict",
                                                                  "pn",         "pnseclvl",
                                                                  "printim",    "private",
                                                                  "revtim",     "rxe",
                                                                  "shp",        "stylesheet",
                                                                  "subject",    "tc",
                                                                  "template",   "title",
                                                                  "txe",        "xe",
                                                                  "listtable",  "listoverridetable"};

struct SymbolWord {
    std::string_view word;
    char16_t character;
};

constexpr std::array<SymbolWord, 17> symbolWords = {{{"emdash", 0x2014},
                                                     {"endash", 0x2013},
                                                     {"emspace", 0x2003},
                                                     {"enspace", 0x2002},
                                                     {"qmspace", 0x2005},
                                                     {"bullet", 0x2022},
                                                     {"lquote", 0x2018},
                                                     {"rquote", 0x2019},
                                                     {"ldblquote", 0x201C},
                                                     {"rdblquote", 0x201D},
                                                     {"zwj", 0x200D},
                                                     {"zwnj", 0x200C},
                                                     {"ltrmark", 0x200E},
                                                     {"rtlmark", 0x200F},
                                                     {"tab", u'\t'},
                                                     {"cell", u'\t'},
                                                     {"nestcell", u'\t'}}};

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isUnderlineWord(std::string_view word) {
    static constexpr std::array<std::string_view, 17> words = {
        "ul",         "uld",       "uldash",     "uldashd", "uldashdd", "uldb",
        "ulhwave",    "ulldash",   "ulth",       "ulthd",   "ulthdash", "ulthdashd",
        "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave"};
    return std::find(words.begin(), words.end(), word) != words.end();
}

// Replaces halves of surrogate pairs that stand alone (from broken \uN sequences).
void repairSurrogates(QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
        }
    }
}

// List bullets drawn from symbol fonts come as private-use characters, or as the middle dot that
// the Symbol font's bullet byte is in Windows-1252; both are bullets.
void replaceSymbolFontBullets(QString& text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_PrivateUse || c == QChar(0x00B7))
            c = QChar(0x2022);
    }
}

class Parser {
public:
    explicit Parser(const QByteArray& rtf) : in_(rtf) {}

    RtfContent parse() {
        skipPrologue();
        while (pos_ < in_.size() && !ended_)
            step();
        finish();
        return std::move(content_);
    }

private:
    struct ControlWord {
        std::string_view word;
        bool hasParameter = false;
        int parameter = 0;
        int valueOr(int fallback) const { return hasParameter ? parameter : fallback; }
        bool on() const { return !hasParameter || parameter != 0; }
    };

    // "{urtf" documents name their kind without a backslash; "urtf" and its number are no text.
    void skipPrologue() {
        if (!in_.startsWith("{urtf"))
            return;
        openGroup();
        pos_ = 5;
        while (pos_ < in_.size() && isDigit(in_.at(pos_)))
            ++pos_;
        if (pos_ < in_.size() && in_.at(pos_) == ' ')
            ++pos_;
    }

    void step() {
        const char c = in_.at(pos_);
        if (c == '{') {
            ++pos_;
            openGroup();
        } else if (c == '}') {
            ++pos_;
            closeGroup();
        } else if (c == '\\') {
            ++pos_;
            controlSequence();
        } else if (c == '\r' || c == '\n') {
            ++pos_;
        } else {
            textBytes();
        }
    }

    bool dropping() const { return droppedDepth_ > 0 || stack_.empty(); }
    GroupState& state() { return stack_.back(); }

    void openGroup() {
        flushBytes();
        skipCount_ = 0;
        ignorableNext_ = false;
        if (droppedDepth_ > 0 || static_cast<int>(stack_.size()) >= maxGroupDepth) {
            ++droppedDepth_;
            return;
        }
        stack_.push_back(stack_.empty() ? GroupState() : stack_.back());
    }

    void closeGroup() {
        flushBytes();
        skipCount_ = 0;
        ignorableNext_ = false;
        if (droppedDepth_ > 0) {
            --droppedDepth_;
            return;
        }
        if (stack_.empty()) {
            ended_ = true;
            return;
        }
        if (state().destination == Destination::FontTable)
            commitFont();
        const Destination closed = state().destination;
        stack_.pop_back();
        if (stack_.empty())
            ended_ = true;
        else if (closed == Destination::FontTable && state().destination != Destination::FontTable)
            fontEntry_ = -1;
    }

    // Plain text up to the next character that means something to RTF.
    void textBytes() {
        while (pos_ < in_.size()) {
            const char c = in_.at(pos_);
            if (c == '{' || c == '}' || c == '\\')
                return;
            ++pos_;
            if (c == '\r' || c == '\n')
                continue;
            if (skipCount_ > 0) {
                --skipCount_;
                continue;
            }
            textByte(static_cast<unsigned char>(c));
        }
    }

    void textByte(unsigned char byte) {
        if (dropping())
            return;
        switch (state().destination) {
        case Destination::Text:
            if (byte == '\t') {
                flushBytes();
                appendText(QString(QChar(u'\t')));
            } else if (byte >= 0x20) {
                if (pendingBytes_.isEmpty())
                    pendingCodePage_ = textCodePage();
                pendingBytes_.append(static_cast<char>(byte));
            }
            break;
        case Destination::FontTable:
            if (byte == ';')
                commitFont();
            else if (byte >= 0x20)
                fontName_.append(static_cast<char>(byte));
            break;
        case Destination::ColorTable:
            if (byte == ';')
                commitColor();
            break;
        case Destination::Skip:
            break;
        }
    }

    void controlSequence() {
        if (pos_ >= in_.size())
            return;
        const char c = in_.at(pos_);
        if (isLetter(c)) {
            const ControlWord word = readControlWord();
            if (skipCount_ > 0) {
                --skipCount_;
                if (word.word == "bin")
                    skipBinary(word.parameter);
                return;
            }
            flushBytes();
            controlWord(word);
            return;
        }
        ++pos_;
        if (c == '\'') {
            hexByte();
            return;
        }
        if (skipCount_ > 0) {
            --skipCount_;
            return;
        }
        flushBytes();
        controlSymbol(c);
    }

    ControlWord readControlWord() {
        const qsizetype start = pos_;
        while (pos_ < in_.size() && isLetter(in_.at(pos_)))
            ++pos_;
        ControlWord word;
        word.word = std::string_view(in_.constData() + start, static_cast<std::size_t>(pos_ - start));
        bool negative = false;
        if (pos_ + 1 < in_.size() && in_.at(pos_) == '-' && isDigit(in_.at(pos_ + 1))) {
            negative = true;
            ++pos_;
        }
        long long value = 0;
        while (pos_ < in_.size() && isDigit(in_.at(pos_))) {
            word.hasParameter = true;
            value = std::min(value * 10 + (in_.at(pos_) - '0'), largestParameter);
            ++pos_;
        }
        word.parameter = static_cast<int>(negative ? -value : value);
        if (pos_ < in_.size() && in_.at(pos_) == ' ')
            ++pos_;
        return word;
    }

    void hexByte() {
        int value = 0;
        for (int digits = 0; digits < 2; ++digits) {
            const int digit = pos_ < in_.size() ? hexValue(in_.at(pos_)) : -1;
            if (digit < 0)
                return;
            value = value * 16 + digit;
            ++pos_;
        }
        if (skipCount_ > 0) {
            --skipCount_;
            return;
        }
        // A font name may hold any byte written as \'hh, its own end mark included.
        if (!dropping() && state().destination == Destination::FontTable)
            fontName_.append(static_cast<char>(value));
        else
            textByte(static_cast<unsigned char>(value));
    }

    void skipBinary(int length) { pos_ += std::clamp<qsizetype>(length, 0, in_.size() - pos_); }

    void controlSymbol(char c) {
        ignorableNext_ = c == '*';
        if (dropping())
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            literal(c);
            break;
        case '~':
            appendText(QString(QChar(0x00A0)));
            break;
        case '_':
            appendText(QString(QChar(0x2011)));
            break;
        case '\r':
        case '\n':
            endParagraph();
            break;
        default:
            break; // \- (optional hyphen), \| and \: (index entries) and unknown symbols show nothing
        }
    }

    void literal(char c) {
        if (state().destination == Destination::FontTable)
            fontName_.append(c);
        else
            appendText(QString(QLatin1Char(c)));
    }

    void controlWord(const ControlWord& word) {
        const bool ignorable = std::exchange(ignorableNext_, false);
        if (word.word == "bin") {
            skipBinary(word.parameter);
            return;
        }
        if (dropping() || state().destination == Destination::Skip)
            return;
        if (ignorable || std::find(skippedDestinations.begin(), skippedDestinations.end(), word.word) !=
                             skippedDestinations.end()) {
            state().destination = Destination::Skip;
            return;
        }
        if (documentWord(word) || tableWord(word))
            return;
        if (state().destination == Destination::Text)
            textWord(word);
    }

    // Words of the document's header.
    bool documentWord(const ControlWord& word) {
        const std::string_view w = word.word;
        if (w == "ansi")
            documentCodePage_ = 1252;
        else if (w == "mac")
            documentCodePage_ = 10000;
        else if (w == "pc")
            documentCodePage_ = 437;
        else if (w == "pca")
            documentCodePage_ = 850;
        else if (w == "ansicpg")
            documentCodePage_ = word.parameter > 0 ? word.parameter : 1252;
        else if (w == "deff")
            defaultFont_ = word.valueOr(0);
        else if (w == "fonttbl")
            state().destination = Destination::FontTable;
        else if (w == "colortbl")
            startColorTable();
        else
            return false;
        return true;
    }

    // Words that describe the entries of the font and colour tables.
    bool tableWord(const ControlWord& word) {
        const std::string_view w = word.word;
        if (state().destination == Destination::FontTable) {
            if (w == "f") {
                commitFont();
                fontEntry_ = word.valueOr(0);
                fontCodePage_ = 0;
            } else if (w == "fcharset") {
                fontCodePage_ = codePageOfCharset(word.parameter);
            } else if (w == "cpg") {
                fontCodePage_ = std::max(word.parameter, 0);
            } else if (w == "u") {
                skipCount_ = state().unicodeSkip; // font names keep to their code page
            }
            return true;
        }
        if (state().destination == Destination::ColorTable) {
            const int component = std::clamp(word.parameter, 0, 255);
            if (w == "red")
                red_ = component;
            else if (w == "green")
                green_ = component;
            else if (w == "blue")
                blue_ = component;
            return true;
        }
        return false;
    }

    // Words of the document's text: character and paragraph formatting and special characters.
    void textWord(const ControlWord& word) {
        GroupState& s = state();
        const std::string_view w = word.word;
        if (w == "par" || w == "sect") {
            endParagraph();
        } else if (w == "line" || w == "page") {
            appendText(QString(QChar::LineSeparator));
        } else if (w == "row" || w == "nestrow") {
            endRow();
        } else if (w == "listtext" || w == "pntext") {
            s.listMarker = true;
        } else if (w == "u") {
            appendUnicode(word.parameter);
            skipCount_ = s.unicodeSkip;
        } else if (w == "uc") {
            s.unicodeSkip = std::clamp(word.parameter, 0, 16);
        } else if (w == "plain") {
            resetCharacterFormat(s);
        } else if (w == "pard") {
            s.alignment = Qt::AlignLeft;
        } else if (w == "ql") {
            s.alignment = Qt::AlignLeft;
        } else if (w == "qc") {
            s.alignment = Qt::AlignHCenter;
        } else if (w == "qr") {
            s.alignment = Qt::AlignRight;
        } else if (w == "qj") {
            s.alignment = Qt::AlignJustify;
        } else if (!characterWord(word, s)) {
            symbolWord(w);
        }
    }

    bool characterWord(const ControlWord& word, GroupState& s) {
        const std::string_view w = word.word;
        if (w == "b")
            s.bold = word.on();
        else if (w == "i")
            s.italic = word.on();
        else if (w == "strike" || w == "striked")
            s.strike = word.on();
        else if (w == "ulnone")
            s.underline = false;
        else if (isUnderlineWord(w))
            s.underline = word.on();
        else if (w == "v")
            s.hidden = word.on();
        else if (w == "f")
            s.font = word.valueOr(0);
        else if (w == "fs")
            setHalfPoints(s, word.valueOr(0));
        else if (w == "cf")
            s.color = word.valueOr(0);
        else if (w == "cb" || w == "highlight" || w == "chcbpat")
            s.background = word.valueOr(0);
        else
            return false;
        return true;
    }

    void symbolWord(std::string_view w) {
        for (const SymbolWord& symbol : symbolWords) {
            if (symbol.word == w) {
                appendText(QString(QChar(symbol.character)));
                return;
            }
        }
    }

    static void setHalfPoints(GroupState& s, int halfPoints) {
        s.halfPoints = halfPoints > 0 ? std::clamp(halfPoints, smallestHalfPoints, largestHalfPoints)
                                      : defaultHalfPoints;
    }

    static void resetCharacterFormat(GroupState& s) {
        GroupState plain;
        plain.destination = s.destination;
        plain.unicodeSkip = s.unicodeSkip;
        plain.alignment = s.alignment;
        plain.listMarker = s.listMarker;
        s = plain;
    }

    void startColorTable() {
        state().destination = Destination::ColorTable;
        colors_.clear();
        red_ = green_ = blue_ = -1;
    }

    void commitColor() {
        if (red_ < 0 && green_ < 0 && blue_ < 0)
            colors_.push_back(std::nullopt);
        else
            colors_.push_back(qRgb(std::max(red_, 0), std::max(green_, 0), std::max(blue_, 0)));
        red_ = green_ = blue_ = -1;
    }

    void commitFont() {
        if (fontEntry_ >= 0 && !fontName_.isEmpty()) {
            FontEntry& entry = fonts_[fontEntry_];
            entry.codePage = fontCodePage_;
            entry.family =
                decoder(fontCodePage_ > 0 ? fontCodePage_ : documentCodePage_).decode(fontName_).trimmed();
        }
        fontName_.clear();
    }

    void appendUnicode(int value) {
        if (value < 0)
            value += 0x10000;
        if (value < 0 || value > 0x10FFFF)
            return;
        if (value > 0xFFFF) {
            const char32_t codePoint = static_cast<char32_t>(value);
            appendText(QString::fromUcs4(&codePoint, 1));
            return;
        }
        appendText(QString(QChar(static_cast<char16_t>(value))));
    }

    int textCodePage() {
        const auto font = fonts_.find(state().font >= 0 ? state().font : defaultFont_);
        if (font != fonts_.end() && font->second.codePage > 0)
            return font->second.codePage;
        return documentCodePage_;
    }

    CodePageDecoder& decoder(int codePage) {
        auto found = decoders_.find(codePage);
        if (found == decoders_.end())
            found = decoders_.emplace(codePage, CodePageDecoder(codePage)).first;
        return found->second;
    }

    void flushBytes() {
        if (pendingBytes_.isEmpty())
            return;
        const QByteArray bytes = std::exchange(pendingBytes_, QByteArray());
        appendText(decoder(pendingCodePage_).decode(bytes));
    }

    void appendText(QString text) {
        if (dropping() || state().destination != Destination::Text || state().hidden)
            return;
        text.removeIf([](QChar c) {
            return (c.unicode() < 0x20 && c != u'\t') || c == QChar::ObjectReplacementCharacter;
        });
        text.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
        if (state().listMarker)
            replaceSymbolFontBullets(text);
        if (text.isEmpty())
            return;
        paragraph_.alignment = state().alignment;
        const RunFormat format = resolvedFormat();
        if (!paragraph_.runs.empty() && paragraph_.runs.back().format == format)
            paragraph_.runs.back().text += text;
        else
            paragraph_.runs.push_back(Run{text, format});
    }

    std::optional<QRgb> colorAt(int index) const {
        if (index < 0 || index >= static_cast<int>(colors_.size()))
            return std::nullopt;
        return colors_[static_cast<std::size_t>(index)];
    }

    RunFormat resolvedFormat() {
        const GroupState& s = state();
        RunFormat format;
        const auto font = fonts_.find(s.font >= 0 ? s.font : defaultFont_);
        if (font != fonts_.end())
            format.family = font->second.family;
        format.pointSize = s.halfPoints / 2.0;
        format.bold = s.bold;
        format.italic = s.italic;
        format.underline = s.underline;
        format.strike = s.strike;
        format.color = colorAt(s.color);
        format.background = colorAt(s.background);
        return format;
    }

    void endParagraph() {
        if (dropping() || state().destination != Destination::Text)
            return;
        paragraph_.alignment = state().alignment;
        paragraph_.endFormat = resolvedFormat();
        keepParagraph();
    }

    void keepParagraph() {
        for (Run& run : paragraph_.runs)
            repairSurrogates(run.text);
        content_.paragraphs.push_back(std::move(paragraph_));
        paragraph_ = Paragraph();
    }

    // A table row ends its paragraph; the tab of its last cell separates nothing.
    void endRow() {
        if (!paragraph_.runs.empty() && paragraph_.runs.back().text.endsWith(u'\t')) {
            paragraph_.runs.back().text.chop(1);
            if (paragraph_.runs.back().text.isEmpty())
                paragraph_.runs.pop_back();
        }
        endParagraph();
    }

    void finish() {
        flushBytes();
        if (paragraph_.runs.empty())
            return;
        paragraph_.endFormat = paragraph_.runs.back().format;
        keepParagraph();
    }

    const QByteArray& in_;
    qsizetype pos_ = 0;
    bool ended_ = false;
    std::vector<GroupState> stack_;
    int droppedDepth_ = 0;
    bool ignorableNext_ = false;
    int skipCount_ = 0; // fallback characters after \uN still to skip

    int documentCodePage_ = 1252;
    int defaultFont_ = 0;
    std::map<int, FontEntry> fonts_;
    std::vector<std::optional<QRgb>> colors_;
    std::map<int, CodePageDecoder> decoders_;

    int fontEntry_ = -1;
    int fontCodePage_ = 0;
    QByteArray fontName_;
    int red_ = -1;
    int green_ = -1;
    int blue_ = -1;

    QByteArray pendingBytes_;
    int pendingCodePage_ = 1252;

    RtfContent content_;
    Paragraph paragraph_;
};

} // namespace

RtfContent parseRtf(const QByteArray& rtf) {
    return Parser(rtf).parse();
}

} // namespace richtext
