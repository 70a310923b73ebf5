#pragma once

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <Qt>
#include <optional>
#include <vector>

namespace richtext {

// The character formatting of a run of text, resolved against the document's tables.
struct RunFormat {
    QString family;
    double pointSize = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::optional<QRgb> color;
    std::optional<QRgb> background;

    bool operator==(const RunFormat&) const = default;
};

struct Run {
    QString text; // line breaks inside the paragraph are QChar::LineSeparator
    RunFormat format;
};

struct Paragraph {
    std::vector<Run> runs;
    Qt::Alignment alignment = Qt::AlignLeft;
    RunFormat endFormat; // the formatting at the paragraph mark, which an empty paragraph keeps
};

// What the reader makes of an RTF document: its paragraphs of formatted runs.
struct RtfContent {
    std::vector<Paragraph> paragraphs;
};

RtfContent parseRtf(const QByteArray& rtf);

} // namespace richtext
