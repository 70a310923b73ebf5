/*
 * Folds text for case- and accent-blind search, splits a search into words and finds where those
 * words occur. Folding gives one character for each character of the input, so the spans that
 * occurrences finds in the folded text fall at the same positions in the original. Characters
 * below 0x250 are looked up in a table that is built once, on first use.
 */
#include "platform/base/TextMatch.h"

#include <algorithm>
#include <array>

namespace textmatch {

namespace {

// Follows canonical decompositions down to their first character, so 'Ã' becomes 'A' and then 'a'.
// A character whose decomposition is not canonical is only case-folded.
QChar foldedChar(QChar c) {
    while (c.decompositionTag() == QChar::Canonical)
        c = c.decomposition().at(0);
    return c.toCaseFolded();
}

// Messages are Windows-1252 text: every character they can hold lies in this range, which is
// looked up instead of decomposed one character at a time.
constexpr char16_t tabledRange = 0x250;

const std::array<char16_t, tabledRange>& foldingTable() {
    static const std::array<char16_t, tabledRange> table = [] {
        std::array<char16_t, tabledRange> built{};
        for (char16_t c = 0; c < tabledRange; ++c)
            built[c] = foldedChar(QChar(c)).unicode();
        return built;
    }();
    return table;
}

bool partOfWord(QChar c) {
    return c.isLetterOrNumber() || c.isMark();
}

} // namespace

QString folded(const QString& text) {
    const auto& table = foldingTable();
    QString result(text.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (const QChar c : text)
        *out++ = c.unicode() < tabledRange ? QChar(table[c.unicode()]) : foldedChar(c);
    return result;
}

QStringList searchWords(const QString& text) {
    QStringList words;
    const QString letters = folded(text);
    qsizetype start = -1;
    // Runs one step past the end, so a word that reaches the end of the text is closed like any
    // other: "ab, c" gives "ab" and "c".
    for (qsizetype i = 0; i <= letters.size(); ++i) {
        const bool inWord = i < letters.size() && partOfWord(letters[i]);
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            words << letters.mid(start, i - start);
            start = -1;
        }
    }
    return words;
}

bool matchesAll(const QString& text, const QStringList& words) {
    // An empty search matches nothing rather than everything.
    if (words.isEmpty())
        return false;
    const QString haystack = folded(text);
    return std::all_of(words.cbegin(), words.cend(),
                       [&haystack](const QString& word) { return haystack.contains(word); });
}

QList<Span> occurrences(const QString& text, const QStringList& words) {
    const QString haystack = folded(text);
    QList<Span> found;
    for (const QString& word : words) {
        // Each search starts again one character past the last hit, so overlapping places are
        // found too: "aa" in "aaa" starts at 0 and at 1.
        for (qsizetype at = haystack.indexOf(word); at >= 0; at = haystack.indexOf(word, at + 1))
            found.append({at, word.size()});
    }
    std::sort(found.begin(), found.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    QList<Span> joined;
    for (const Span& span : found) {
        // Spans that overlap or touch are merged: {0,2} followed by {2,3} becomes {0,5}.
        if (!joined.isEmpty() && span.start <= joined.last().start + joined.last().length) {
            Span& last = joined.last();
            last.length = std::max(last.length, span.start + span.length - last.start);
        } else {
            joined.append(span);
        }
    }
    return joined;
}

} // namespace textmatch
