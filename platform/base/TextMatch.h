#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Finding what a person typed in a hurry: case and accents do not count, and the words of the
// search may come in any order.
namespace textmatch {

// The text with case and accents folded away ("REUNIÃO" gives "reuniao"), one character for
// each of the text's, so that a position in one is the same position in the other.
QString folded(const QString& text);

// The folded words of a search text: runs of letters and digits. Empty when it has none.
QStringList searchWords(const QString& text);

// Whether every one of the words (from searchWords) appears in the text.
bool matchesAll(const QString& text, const QStringList& words);

// A stretch of a text: where it starts and how many characters it takes.
struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Span&) const = default;
};

// Every place in the text where one of the words appears, in order, overlapping places joined.
QList<Span> occurrences(const QString& text, const QStringList& words);

} // namespace textmatch
