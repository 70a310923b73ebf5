/*
 * Draws a one-line caption letter by letter, each at a font chosen by its current extra size.
 * setText() splits the text into grapheme letters, measures each letter's cell at the largest font
 * and rebuilds the ramp of extras. The base strip's clock calls moveTo(), which replays whole 70
 * ms frames through stepWave() and repaints. paintEvent() centres the row of cells and draws each
 * letter from a QStaticText cached per letter and size. The colours depend on the letter index and
 * on the frame.
 */
#include "platform/widgets/WavingCaption.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace {
constexpr int basePixels = 17;
// The top of each letter's wave, and the last index of fontsByExtra, which holds 21 fonts for
// extras 0 to 20.
constexpr int largestExtra = 20;
constexpr int sizeStep = 3;
constexpr int frameDelay = 70;
// Colours run from yellow to red and back over this many letters or frames.
constexpr int colourCycle = 16;

// Extra sizes are in points; the strip is laid out at 96 pixels per inch.
int pixelsAtExtra(int extraPoints) {
    // This rounds extraPoints × 96 / 72 to the nearest pixel: extra 3 gives 324 / 72 = 4, so 21
    // px; extra 20 gives 1956 / 72 = 27, so 44 px.
    return basePixels + (extraPoints * 96 + 36) / 72;
}
} // namespace

WavingCaption::WavingCaption(QWidget* parent) : BannerStrip(frameDelay, parent) {
    const QStringList families{"Times New Roman", "Liberation Serif"};
    for (int extra = 0; extra <= largestExtra; ++extra) {
        // fontsByExtra[extra] is the font for that extra size, so paintEvent and laidOutLetter
        // index it directly with extras[i].
        fontsByExtra << stripFont(families, pixelsAtExtra(extra), true);
    }
    setFont(fontsByExtra.first());
    // The height comes from the largest font, so a letter at extra 20 still fits the strip.
    setFixedHeight(QFontMetrics(fontsByExtra.last()).height());
}

void WavingCaption::setText(const QString& text) {
    caption = text;
    splitLetters();
    resetWave();
    // The description is built from the letters after line breaks and tabs have become spaces, so
    // "Feliz\nNatal" reads "Feliz Natal".
    setAccessibleDescription(letterTexts.join(QString()));
    update();
}

// The caption is one line: line breaks and tabs show as spaces.
void WavingCaption::splitLetters() {
    QString line = caption;
    // "\r\n" is replaced before the per-character pass, so that pair becomes one space instead of
    // two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar& c : line) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    letterTexts.clear();
    // Grapheme boundaries keep a base letter and its combining marks together: "e" followed by
    // U+0301 becomes one letter with one cell.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    qsizetype begin = 0;
    while (graphemes.toNextBoundary() != -1) {
        letterTexts << line.mid(begin, graphemes.position() - begin);
        begin = graphemes.position();
    }
    // Cells are measured at the largest font, so a letter never moves its neighbours as it grows
    // or shrinks.
    const QFontMetrics largest(fontsByExtra.last());
    cellWidths.clear();
    for (const QString& letter : letterTexts) {
        cellWidths << largest.horizontalAdvance(letter);
    }
    // Cached layouts are keyed by letter index, so a new text makes them stale.
    layouts.clear();
}

void WavingCaption::resetWave() {
    const int count = int(letterTexts.size());
    extras.clear();
    directions.clear();
    for (int i = 0; i < count; ++i) {
        // This is a ramp along the text: 10 letters give 0, 2, …, 18 and 6 letters give 0, 3, 6,
        // 10, 13, 16. With no letters the loop does not run, so count is never used as a divisor.
        extras << i * largestExtra / count;
        directions << 1;
    }
}

void WavingCaption::stepWave() {
    for (int i = 0; i < extras.size(); ++i) {
        int extra = extras[i] + directions[i] * sizeStep;
        // Clamping makes each end hold for one frame: 18 + 3 = 21 becomes 20 and turns down; then
        // 20 − 3 = 17.
        if (extra >= largestExtra) {
            extra = largestExtra;
            directions[i] = -1;
        } else if (extra <= 0) {
            extra = 0;
            directions[i] = 1;
        }
        extras[i] = extra;
    }
}

void WavingCaption::moveTo(qint64 milliseconds) {
    // Only whole frames count: 69 ms is frame 0 and 70 ms is frame 1.
    const qint64 reached = milliseconds / frameDelay;
    // The time goes back when start() reports 0 again; the wave then restarts from the ramp and
    // replays forward.
    if (reached < frame) {
        resetWave();
        frame = 0;
    }
    // A tick within the same frame changes nothing, so no repaint is asked for.
    if (reached == frame) {
        return;
    }
    while (frame < reached) {
        stepWave();
        ++frame;
    }
    update();
}

int WavingCaption::letterPixelSize(int letter) const {
    return pixelsAtExtra(extras[letter]);
}

// A triangle wave over letters and frames: pure yellow at 0, pure red half a cycle on.
QColor WavingCaption::letterColor(int letter) const {
    const int half = colourCycle / 2;
    // Letter 0 at frame 0 has phase 0, which is pure yellow. Phase 8, half of the 16-step cycle,
    // gives green 255 − 8 × 255 / 8 = 0, which is pure red.
    const int phase = int((letter + frame) % colourCycle);
    const int towardsRed = phase <= half ? phase : colourCycle - phase;
    return QColor(255, 255 - towardsRed * 255 / half, 0);
}

int WavingCaption::totalWidth() const {
    int total = 0;
    for (int w : cellWidths) {
        total += w;
    }
    return total;
}

QRect WavingCaption::letterCell(int letter) const {
    // This offset centres the row of cells; it goes negative when the text is wider than the
    // widget, and the letters then overflow both sides equally.
    int x = (width() - totalWidth()) / 2;
    for (int i = 0; i < letter; ++i) {
        x += cellWidths[i];
    }
    return {x, 0, cellWidths[letter], height()};
}

void WavingCaption::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    int x = (width() - totalWidth()) / 2;
    for (int i = 0; i < letterTexts.size(); ++i) {
        const QRect cell(x, 0, cellWidths[i], height());
        x += cellWidths[i];
        // Only cells that meet the damaged area are drawn, but x still advances for the skipped
        // cells.
        if (!cell.intersects(event->rect())) {
            continue;
        }
        const QStaticText& letter = laidOutLetter(i);
        painter.setFont(fontsByExtra[extras[i]]);
        painter.setPen(letterColor(i));
        // Each letter is drawn at y 0 and centred horizontally in its fixed cell, so every size
        // hangs from the same top line.
        painter.drawStaticText(QPointF(cell.left() + (cell.width() - letter.size().width()) / 2, 0), letter);
    }
}

// Letters are laid out once for each size they reach.
const QStaticText& WavingCaption::laidOutLetter(int letter) {
    // operator[] inserts an empty QStaticText for a new key; empty text therefore marks a layout
    // not yet prepared, and grapheme letters are never empty.
    QStaticText& laidOut = layouts[qMakePair(letter, extras[letter])];
    if (laidOut.text().isEmpty()) {
        laidOut.setText(letterTexts[letter]);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), fontsByExtra[extras[letter]]);
    }
    return laidOut;
}
