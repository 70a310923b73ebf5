/*
 * Reads an RTF document in one pass into paragraphs of formatted runs. Parser walks the bytes with
 * a stack of GroupState, copied on each "{" and popped on "}", so formatting set inside a group
 * ends with it; the group's destination sends plain bytes to the text, the font table, the colour
 * table or nowhere. Text bytes wait in a buffer, tagged with the code page current at the first
 * byte. flushBytes decodes them before any group change or control word takes effect. Runs with
 * equal resolved formats merge, and \par and similar words close a paragraph.
 */
#include "platform/richtext/CodePage.h"
#include "platform/richtext/RtfContent.h"

#include <QColor>
#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace richtext {

namespace {

// Groups nested deeper than this are dropped with everything they hold, so a hostile document
// cannot make the reader's state grow without end.
constexpr int maxGroupDepth = 256;
// 24 half-points are 12 points, the size of text before any \fs.
constexpr int defaultHalfPoints = 24;
constexpr int smallestHalfPoints = 2;
// Together with smallestHalfPoints, this keeps sizes between 1 and 1638 points.
constexpr int largestHalfPoints = 3276;
// Caps a parameter while its digits are read, so a long digit string cannot overflow:
// "\fs99999999999" gives 2000000000.
constexpr long long largestParameter = 2'000'000'000;

enum class Destination { Text, FontTable, ColorTable, Skip };

// A group's formatting. "{" pushes a copy of the enclosing group's state, so any change made
// inside the group ends at its matching "}".
struct GroupState {
    Destination destination = Destination::Text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // appendText drops text that is read while hidden is set.
    bool hidden = false;
    bool listMarker = false; // the number or bullet of a list item (\listtext, \pntext)
    int font = -1;           // -1: the document's default font
    int halfPoints = defaultHalfPoints;
    int color = -1; // index into the colour table; -1 or an automatic entry: no colour
    int background = -1;
    int unicodeSkip = 1;
    Qt::Alignment alignment = Qt::AlignLeft;
};

// One entry of the font table; a codePage of 0 means text in that font follows the document's code
// page.
struct FontEntry {
    QString family;
    int codePage = 0;
};

// What a control word does; one table lookup per word.
enum class Word {
    // Also what meaningOf returns for words the table lacks; such words change nothing.
    Unknown,
    SkippedDestination, // a destination whose content is never text of the document
    Binary,
    CodePageAnsi,
    CodePageMac,
    CodePagePc,
    CodePagePca,
    CodePage,
    DefaultFont,
    FontTable,
    ColorTable,
    Font,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    ParagraphEnd,
    RowEnd,
    Unicode,
    UnicodeSkip,
    Plain,
    ParagraphDefaults,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    Bold,
    Italic,
    Strike,
    Underline,
    UnderlineNone,
    Hidden,
    FontSize,
    Color,
    Background,
    ListMarker,
    Character, // a word that stands for one character
};

// character is used only with Word::Character.
struct WordMeaning {
    Word word = Word::Unknown;
    char16_t character = 0;
};

using WordTable = std::unordered_map<std::string_view, WordMeaning>;

// The keys are views of string literals, which live for the whole program, so no key ever dangles.
WordTable makeWordTable() {
    WordTable table;
    for (const char* name : {"aftncn",   "aftnsep",    "aftnsepc",  "annotation", "atnauthor",
                             "atndate",  "atnicn",     "atnid",     "atnparent",  "atnref",
                             "atntime",  "atrfend",    "atrfstart", "author",     "background",
                             "bkmkend",  "bkmkstart",  "buptim",    "comment",    "creatim",
                             "do",       "doccomm",    "docvar",    "fldinst",    "footer",
                             "footerf",  "footerl",    "footerr",   "footnote",   "ftncn",
                             "ftnsep",   "ftnsepc",    "header",    "headerf",    "headerl",
                             "headerr",  "info",       "keywords",  "listtable",  "listoverridetable",
                             "object",   "objdata",    "operator",  "pict",       "pn",
                             "pnseclvl", "printim",    "private",   "revtim",     "rxe",
                             "shp",      "stylesheet", "subject",   "tc",         "template",
                             "title",    "txe",        "xe"})
        table[name] = {Word::SkippedDestination};
    // Every underline style counts as plain underline.
    for (const char* name :
         {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth", "ulthd",
          "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
        table[name] = {Word::Underline};
    const std::pair<const char*, char16_t> characters[] = {{"emdash", 0x2014},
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
                                                           {"nestcell", u'\t'},
                                                           {"line", QChar::LineSeparator},
                                                           {"page", QChar::LineSeparator}};
    for (const auto& [name, character] : characters)
        table[name] = {Word::Character, character};
    const std::pair<const char*, Word> words[] = {{"bin", Word::Binary},
                                                  {"ansi", Word::CodePageAnsi},
                                                  {"mac", Word::CodePageMac},
                                                  {"pc", Word::CodePagePc},
                                                  {"pca", Word::CodePagePca},
                                                  {"ansicpg", Word::CodePage},
                                                  {"deff", Word::DefaultFont},
                                                  {"fonttbl", Word::FontTable},
                                                  {"colortbl", Word::ColorTable},
                                                  {"f", Word::Font},
                                                  {"fcharset", Word::FontCharset},
                                                  {"cpg", Word::FontCodePage},
                                                  {"red", Word::Red},
                                                  {"green", Word::Green},
                                                  {"blue", Word::Blue},
                                                  {"par", Word::ParagraphEnd},
                                                  {"sect", Word::ParagraphEnd},
                                                  {"row", Word::RowEnd},
                                                  {"nestrow", Word::RowEnd},
                                                  {"u", Word::Unicode},
                                                  {"uc", Word::UnicodeSkip},
                                                  {"plain", Word::Plain},
                                                  {"pard", Word::ParagraphDefaults},
                                                  {"ql", Word::AlignLeft},
                                                  {"qc", Word::AlignCenter},
                                                  {"qr", Word::AlignRight},
                                                  {"qj", Word::AlignJustify},
                                                  {"b", Word::Bold},
                                                  {"i", Word::Italic},
                                                  {"strike", Word::Strike},
                                                  {"striked", Word::Strike},
                                                  {"ulnone", Word::UnderlineNone},
                                                  {"v", Word::Hidden},
                                                  {"fs", Word::FontSize},
                                                  {"cf", Word::Color},
                                                  {"cb", Word::Background},
                                                  {"highlight", Word::Background},
                                                  {"chcbpat", Word::Background},
                                                  {"listtext", Word::ListMarker},
                                                  {"pntext", Word::ListMarker}};
    for (const auto& [name, word] : words)
        table[name] = {word};
    return table;
}

// The table is built once, on first use; the lookup takes a view into the document, so no word is
// copied.
WordMeaning meaningOf(std::string_view name) {
    static const WordTable table = makeWordTable();
    const auto found = table.find(name);
    return found == table.end() ? WordMeaning() : found->second;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a byte that is not a hex digit, which makes hexByte stop early.
int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Replaces halves of surrogate pairs that stand alone (from broken \uN sequences).
void repairSurrogates(QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid pair is stepped over whole; any other surrogate, such as a high half at the end
        // or a low half on its own, becomes U+FFFD.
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
    // in_ is held by reference, and each control word is a view into it, so the array must outlive
    // the parser.
    explicit Parser(const QByteArray& rtf) : in_(rtf) {}

    RtfContent parse() {
        skipPrologue();
        // ended_ becomes true once the outermost group closes, and no bytes after that point are
        // read.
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
        // "\fs" with no digits gives the fallback, while "\fs0" gives 0.
        int valueOr(int fallback) const { return hasParameter ? parameter : fallback; }
        // "\b" and "\b1" turn bold on, and "\b0" turns it off.
        bool on() const { return !hasParameter || parameter != 0; }
    };

    // "{urtf" documents name their kind without a backslash; "urtf" and its number are no text.
    void skipPrologue() {
        if (!in_.startsWith("{urtf"))
            return;
        // Stands for the opening brace that this form also has; pos_ 5 lies just after "{urtf".
        // Example: "{urtf1 Hi" leaves pos_ at "H".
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

    // With no group open, the reader stands outside the document, where nothing counts.
    bool dropping() const { return droppedDepth_ > 0 || stack_.empty(); }
    GroupState& state() { return stack_.back(); }

    void openGroup() {
        // Pending bytes are decoded under the old group's font before its state is copied.
        flushBytes();
        skipCount_ = 0;
        ignorableNext_ = false;
        // Past maxGroupDepth only the depth is counted, so the matching "}" of each dropped group
        // is still found.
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
        // A "}" with no group open ends the reading.
        if (stack_.empty()) {
            ended_ = true;
            return;
        }
        // The last font entry may lack its ";", so closing the table's group stores it.
        if (state().destination == Destination::FontTable)
            commitFont();
        stack_.pop_back();
        if (stack_.empty())
            ended_ = true;
    }

    // Plain text up to the next character that means something to RTF.
    void textBytes() {
        while (pos_ < in_.size()) {
            const char c = in_.at(pos_);
            if (c == '{' || c == '}' || c == '\\')
                return;
            ++pos_;
            // Line ends inside text count neither as text nor as skipped fallback characters.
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
            // A tab is decoded apart from the buffered bytes and appended at once; other bytes
            // below 0x20 are dropped.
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
                fontNameBytes_.append(static_cast<char>(byte));
            break;
        case Destination::ColorTable:
            // Colour components come from control words; the ';' stores the entry gathered so far.
            if (byte == ';')
                commitColor();
            break;
        case Destination::Skip:
            break;
        }
    }

    void controlSequence() {
        // A backslash at the very end of the input is ignored.
        if (pos_ >= in_.size())
            return;
        const char c = in_.at(pos_);
        if (isLetter(c)) {
            const ControlWord word = readControlWord();
            if (skipCount_ > 0) {
                --skipCount_;
                // A skipped \bin still skips its binary data, so that data is never read as RTF.
                if (word.word == "bin")
                    skipBinary(word.parameter);
                return;
            }
            flushBytes();
            controlWord(word);
            return;
        }
        // The byte after the backslash is not a letter, so c is a control symbol.
        ++pos_;
        if (c == '\'') {
            // Handled before the skip count because hexByte counts \'hh as one fallback character
            // itself, after reading the digits.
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
        // A '-' counts as a sign only when a digit follows it: "\fs-20" gives -20.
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
        // One space after a word only ends the word and is consumed; a second space is text.
        if (pos_ < in_.size() && in_.at(pos_) == ' ')
            ++pos_;
        return word;
    }

    void hexByte() {
        int value = 0;
        for (int digits = 0; digits < 2; ++digits) {
            const int digit = pos_ < in_.size() ? hexValue(in_.at(pos_)) : -1;
            // With fewer than two hex digits nothing is added, and the digits already read stay
            // consumed.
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
            fontNameBytes_.append(static_cast<char>(value));
        else
            textByte(static_cast<unsigned char>(value));
    }

    // Clamped so that a negative length skips nothing and a length beyond the input stops at its
    // end.
    void skipBinary(int length) { pos_ += std::clamp<qsizetype>(length, 0, in_.size() - pos_); }

    void controlSymbol(char c) {
        // "\*" marks the next control word as an ignorable destination, and any other symbol
        // cancels the mark.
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
        // A backslash followed by a line end ends the paragraph.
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
            fontNameBytes_.append(c);
        else
            appendText(QString(QLatin1Char(c)));
    }

    void controlWord(const ControlWord& word) {
        // The mark applies to this word only, whatever the word does.
        const bool ignorable = std::exchange(ignorableNext_, false);
        const WordMeaning meaning = meaningOf(word.word);
        // \bin is handled before the dropping check, so its data is skipped even in dropped or
        // skipped groups.
        if (meaning.word == Word::Binary) {
            skipBinary(word.parameter);
            return;
        }
        // A Skip group ignores every word until it closes; nested groups copy its state, so they
        // skip too.
        if (dropping() || state().destination == Destination::Skip)
            return;
        if (ignorable || meaning.word == Word::SkippedDestination) {
            // Only this group and the groups nested in it skip; the enclosing group's destination
            // comes back at "}".
            state().destination = Destination::Skip;
            return;
        }
        if (documentWord(meaning.word, word))
            return;
        switch (state().destination) {
        case Destination::FontTable:
            fontTableWord(meaning.word, word);
            break;
        case Destination::ColorTable:
            colorTableWord(meaning.word, word);
            break;
        case Destination::Text:
            textWord(meaning, word);
            break;
        case Destination::Skip:
            break;
        }
    }

    // Words of the document's header, wherever they stand.
    bool documentWord(Word meaning, const ControlWord& word) {
        switch (meaning) {
        case Word::CodePageAnsi:
            documentCodePage_ = 1252;
            break;
        case Word::CodePageMac:
            documentCodePage_ = 10000;
            break;
        case Word::CodePagePc:
            documentCodePage_ = 437;
            break;
        case Word::CodePagePca:
            documentCodePage_ = 850;
            break;
        case Word::CodePage:
            // \ansicpg with no number or a non-positive one means Windows-1252.
            documentCodePage_ = word.parameter > 0 ? word.parameter : 1252;
            break;
        case Word::DefaultFont:
            defaultFont_ = word.valueOr(0);
            break;
        case Word::FontTable:
            state().destination = Destination::FontTable;
            break;
        case Word::ColorTable:
            startColorTable();
            break;
        default:
            return false;
        }
        return true;
    }

    void fontTableWord(Word meaning, const ControlWord& word) {
        switch (meaning) {
        case Word::Font:
            // Stores an entry that ended without ';' before a new \fN starts the next one.
            commitFont();
            fontEntry_ = word.valueOr(0);
            fontCodePage_ = 0;
            break;
        case Word::FontCharset:
            // An unknown or default charset gives 0, so the name, and text in that font, follow
            // the document's code page.
            fontCodePage_ = codePageOfCharset(word.parameter);
            break;
        case Word::FontCodePage:
            fontCodePage_ = std::max(word.parameter, 0);
            break;
        case Word::Unicode:
            decodeFontName();
            fontName_ += unicodeText(word.parameter);
            skipCount_ = state().unicodeSkip;
            break;
        default:
            break;
        }
    }

    void colorTableWord(Word meaning, const ControlWord& word) {
        // Each component is clamped to 0..255: "\red300" gives 255.
        const int component = std::clamp(word.parameter, 0, 255);
        if (meaning == Word::Red)
            red_ = component;
        else if (meaning == Word::Green)
            green_ = component;
        else if (meaning == Word::Blue)
            blue_ = component;
    }

    // Words of the document's text: character and paragraph formatting and special characters.
    void textWord(const WordMeaning& meaning, const ControlWord& word) {
        GroupState& s = state();
        switch (meaning.word) {
        case Word::ParagraphEnd:
            endParagraph();
            break;
        case Word::RowEnd:
            endRow();
            break;
        case Word::Character:
            appendText(QString(QChar(meaning.character)));
            break;
        case Word::Unicode:
            appendText(unicodeText(word.parameter));
            skipCount_ = s.unicodeSkip;
            break;
        case Word::UnicodeSkip:
            s.unicodeSkip = std::clamp(word.parameter, 0, 16);
            break;
        case Word::ListMarker:
            s.listMarker = true;
            break;
        case Word::Plain:
            resetCharacterFormat(s);
            break;
        // \pard resets only alignment here, because alignment is the only paragraph property the
        // reader keeps.
        case Word::ParagraphDefaults:
        case Word::AlignLeft:
            s.alignment = Qt::AlignLeft;
            break;
        case Word::AlignCenter:
            s.alignment = Qt::AlignHCenter;
            break;
        case Word::AlignRight:
            s.alignment = Qt::AlignRight;
            break;
        case Word::AlignJustify:
            s.alignment = Qt::AlignJustify;
            break;
        default:
            characterWord(meaning.word, word, s);
            break;
        }
    }

    static void characterWord(Word meaning, const ControlWord& word, GroupState& s) {
        switch (meaning) {
        case Word::Bold:
            s.bold = word.on();
            break;
        case Word::Italic:
            s.italic = word.on();
            break;
        case Word::Strike:
            s.strike = word.on();
            break;
        case Word::Underline:
            s.underline = word.on();
            break;
        case Word::UnderlineNone:
            s.underline = false;
            break;
        case Word::Hidden:
            s.hidden = word.on();
            break;
        case Word::Font:
            // A \f with no number means font 0.
            s.font = word.valueOr(0);
            break;
        case Word::FontSize:
            setHalfPoints(s, word.valueOr(0));
            break;
        case Word::Color:
            // A \cf with no number means entry 0 of the colour table.
            s.color = word.valueOr(0);
            break;
        case Word::Background:
            s.background = word.valueOr(0);
            break;
        default:
            break; // unknown words and those that change nothing the reader keeps
        }
    }

    static void setHalfPoints(GroupState& s, int halfPoints) {
        // Example: \fs7000 gives 3276, \fs1 gives 2, and \fs0 or \fs-5 give the default 24.
        s.halfPoints = halfPoints > 0 ? std::clamp(halfPoints, smallestHalfPoints, largestHalfPoints)
                                      : defaultHalfPoints;
    }

    // \plain keeps the destination, the fallback count, the alignment and the list-marker flag,
    // and resets everything else: the font goes back to the default and the colours to none.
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
        // A second \colortbl replaces the table rather than adding to it.
        colors_.clear();
        // -1 marks a component that the current entry has not given.
        red_ = green_ = blue_ = -1;
    }

    void commitColor() {
        // An entry with no component, such as an empty entry before the first ';', is the
        // automatic colour. Once any component is given, the missing ones count as 0, so
        // "\red255;" is pure red.
        if (red_ < 0 && green_ < 0 && blue_ < 0)
            colors_.push_back(std::nullopt);
        else
            colors_.push_back(qRgb(std::max(red_, 0), std::max(green_, 0), std::max(blue_, 0)));
        red_ = green_ = blue_ = -1;
    }

    void decodeFontName() {
        // Uses the code page from the entry's \fcharset or \cpg, and otherwise the document's.
        fontName_ += decoder(fontCodePage_ > 0 ? fontCodePage_ : documentCodePage_).decode(fontNameBytes_);
        fontNameBytes_.clear();
    }

    void commitFont() {
        decodeFontName();
        // Bytes below 0x20 are removed and the name is trimmed. An entry with no number or a blank
        // name stores nothing, and a repeated number overwrites the earlier entry.
        fontName_.removeIf([](QChar c) { return c.unicode() < 0x20; });
        if (fontEntry_ >= 0 && !fontName_.trimmed().isEmpty()) {
            FontEntry& entry = fonts_[fontEntry_];
            entry.codePage = fontCodePage_;
            entry.family = fontName_.trimmed();
        }
        fontName_.clear();
        fontEntry_ = -1; // text after an entry's end names no font until the next \f
    }

    // The character of \uN: N is a signed 16-bit number, or a code point beyond that.
    static QString unicodeText(int value) {
        if (value < 0)
            value += 0x10000;
        // Anything still negative, or beyond 0x10FFFF, yields no text.
        if (value < 0 || value > 0x10FFFF)
            return QString();
        if (value <= 0xFFFF) // may be half of a surrogate pair, whose other half follows
            return QString(QChar(static_cast<char16_t>(value)));
        const char32_t codePoint = static_cast<char32_t>(value);
        return QString::fromUcs4(&codePoint, 1);
    }

    // The group's font; a font the table does not hold is the document's default font.
    const FontEntry* fontOf(const GroupState& s) const {
        auto found = fonts_.find(s.font);
        if (found == fonts_.end())
            found = fonts_.find(defaultFont_);
        // Null when neither the group's font nor the default font is in the table.
        return found == fonts_.end() ? nullptr : &found->second;
    }

    int textCodePage() {
        const FontEntry* font = fontOf(state());
        if (font && font->codePage > 0)
            return font->codePage;
        return documentCodePage_;
    }

    // Keeps one decoder per code page, made on first use; std::map keeps the references it hands
    // out valid when later decoders are added.
    CodePageDecoder& decoder(int codePage) {
        auto found = decoders_.find(codePage);
        if (found == decoders_.end())
            found = decoders_.emplace(codePage, CodePageDecoder(codePage)).first;
        return found->second;
    }

    // Called before every group change and control word, so bytes are decoded under the font and
    // format they were written with.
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
        // Paragraph separators in decoded text become line breaks, so only RTF words start a
        // paragraph.
        text.replace(QChar::ParagraphSeparator, QChar::LineSeparator);
        if (state().listMarker)
            replaceSymbolFontBullets(text);
        if (text.isEmpty())
            return;
        // Set on every append, so the alignment in force at the paragraph's last text wins unless
        // \par sets it again.
        paragraph_.alignment = state().alignment;
        const RunFormat format = resolvedFormat();
        // A run with the same resolved format as the last run extends it, so format words that
        // change nothing leave a single run.
        if (!paragraph_.runs.empty() && paragraph_.runs.back().format == format)
            paragraph_.runs.back().text += text;
        else
            paragraph_.runs.push_back(Run{text, format});
    }

    std::optional<QRgb> colorAt(int index) const {
        // -1, an index past the end of the table and an automatic entry all give no colour.
        if (index < 0 || index >= static_cast<int>(colors_.size()))
            return std::nullopt;
        return colors_[static_cast<std::size_t>(index)];
    }

    RunFormat resolvedFormat() {
        const GroupState& s = state();
        RunFormat format;
        if (const FontEntry* font = fontOf(s))
            format.family = font->family;
        // 24 half-points give 12.0.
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
        // A \par inside a font table, a colour table or a skipped group ends nothing.
        if (dropping() || state().destination != Destination::Text)
            return;
        paragraph_.alignment = state().alignment;
        // Kept for the paragraph mark, so an empty paragraph still has a size and a font.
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
        // Example: a row read as "a\tb\t" keeps "a\tb"; a last run that holds only the tab is
        // removed.
        if (!paragraph_.runs.empty() && paragraph_.runs.back().text.endsWith(u'\t')) {
            paragraph_.runs.back().text.chop(1);
            if (paragraph_.runs.back().text.isEmpty())
                paragraph_.runs.pop_back();
        }
        endParagraph();
    }

    void finish() {
        flushBytes();
        // A paragraph left open without runs is dropped; otherwise its end format is the format of
        // its last run.
        if (paragraph_.runs.empty())
            return;
        paragraph_.endFormat = paragraph_.runs.back().format;
        keepParagraph();
    }

    const QByteArray& in_;
    qsizetype pos_ = 0;
    // Set when the outermost group closes or a stray "}" comes.
    bool ended_ = false;
    // Empty before the first "{" and after the last "}".
    std::vector<GroupState> stack_;
    // Counts the braces still open inside groups dropped for depth.
    int droppedDepth_ = 0;
    // Set by "\*" for the next control word only.
    bool ignorableNext_ = false;
    int skipCount_ = 0; // fallback characters after \uN still to skip

    int documentCodePage_ = 1252;
    // The font number that \deffN names; groups with no \f, or with an unknown one, use it.
    int defaultFont_ = 0;
    std::map<int, FontEntry> fonts_;
    // Indexed by \cfN and \cbN; nullopt is an automatic entry.
    std::vector<std::optional<QRgb>> colors_;
    std::map<int, CodePageDecoder> decoders_;

    // Number of the font table entry being read; -1 when there is none.
    int fontEntry_ = -1;
    int fontCodePage_ = 0;
    QByteArray fontNameBytes_; // the entry's 8-bit text not yet decoded
    QString fontName_;
    int red_ = -1;
    int green_ = -1;
    int blue_ = -1;

    QByteArray pendingBytes_;
    // The code page for all of pendingBytes_, taken at their first byte.
    int pendingCodePage_ = 1252;

    RtfContent content_;
    Paragraph paragraph_;
};

} // namespace

RtfContent parseRtf(const QByteArray& rtf) {
    return Parser(rtf).parse();
}

} // namespace richtext
