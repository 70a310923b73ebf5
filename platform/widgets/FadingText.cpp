/*
 * Shows its lines in an endless cycle, each fading in over the one before. setLines keeps the
 * lines with their backslash escapes turned into characters, sets the accessible description from
 * the message lines, drops cached pictures and runs moveTo again. moveTo turns elapsed time into
 * the current line, the previous line and the current line's share of the blend. paintEvent blends
 * pictures of those two lines, which linePicture draws once and keeps.
 */
#include "platform/widgets/FadingText.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
constexpr int stripHeight = 55;
constexpr int fadeDelay = 25;
constexpr int fadeStep = 8;
// Rounded up: 100 / 8 gives 13 steps, so a fade lasts 325 ms and a line's whole period lasts 1325
// ms.
constexpr int fadeSteps = (100 + fadeStep - 1) / fadeStep;
constexpr int fadeDuration = fadeSteps * fadeDelay;
constexpr int lineDelay = 1000;
constexpr int lineDuration = fadeDuration + lineDelay;
const QColor navy(0, 0, 128);
} // namespace

FadingText::FadingText(QWidget* parent)
    : BannerStrip(fadeDelay, parent), lineFont(stripFont({"Lucida Sans Unicode", "DejaVu Sans"}, 30, true)) {
    setFixedHeight(stripHeight);
    setFont(lineFont);
}

void FadingText::clearLines() {
    setLines({});
}

void FadingText::setLines(const QStringList& lines) {
    setLines(lines, lines);
}

void FadingText::setLines(const QStringList& lines, const QStringList& messageLines) {
    allLines = lines;
    shownLines = shownTexts(lines);
    setAccessibleDescription(shownTexts(messageLines).join('\n'));
    pictures.clear();
    // Running moveTo at once shows the new lines and resets the tick interval without waiting for
    // the clock.
    moveTo(animationClock().elapsed());
}

QStringList FadingText::shownTexts(const QStringList& lines) {
    QStringList shown;
    shown.reserve(lines.size());
    for (const QString& line : lines) {
        shown << shownText(line);
    }
    return shown;
}

QString FadingText::shownText(const QString& line) {
    QString shown;
    shown.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            shown += line[i];
            continue;
        }
        if (++i == line.size()) {
            break;
        }
        switch (line[i].unicode()) {
        case 'n':
            shown += '\n';
            break;
        case 't':
            shown += '\t';
            break;
        case '\\':
            shown += '\\';
            break;
        default:
            break;
        }
    }
    return shown;
}

// Line k of the endless sequence fades in from line k - 1 during the first part of its
// period and then stands alone; the first line fades in over an empty strip.
void FadingText::moveTo(qint64 milliseconds) {
    const int count = int(shownLines.size());
    const qint64 change = milliseconds / lineDuration;
    const qint64 intoChange = milliseconds % lineDuration;
    const int wasCurrent = current;
    const int wasPrevious = previous;
    const int wasShare = sharePercent;
    if (count == 0) {
        current = previous = -1;
        sharePercent = 0;
    } else {
        current = int(change % count);
        sharePercent = int(qMin<qint64>(100, intoChange / fadeDelay * fadeStep));
        previous = (sharePercent == 100 || change == 0) ? -1 : int((change - 1) % count);
    }
    const bool fading = count > 0 && intoChange < fadeDuration;
    // While fading, the next tick lands on the next 25 ms step, so 80 ms in waits 20. Afterwards
    // it waits for the next period, so 400 ms in waits 925.
    animationClock().setInterval(fading ? fadeDelay - int(intoChange % fadeDelay)
                                        : int(lineDuration - intoChange));
    if (current != wasCurrent || previous != wasPrevious || sharePercent != wasShare) {
        update();
    }
}

// Each line in view is drawn once into a picture; the fade then only blends the pictures.
void FadingText::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (previous >= 0) {
        painter.setOpacity((100 - sharePercent) / 100.0);
        painter.drawPixmap(0, 0, linePicture(previous));
    }
    if (current >= 0) {
        painter.setOpacity(sharePercent / 100.0);
        painter.drawPixmap(0, 0, linePicture(current));
    }
}

const QPixmap& FadingText::linePicture(int line) {
    for (auto kept = pictures.begin(); kept != pictures.end();) {
        // Pictures of lines no longer current or previous are erased first, so the cache never
        // holds more than the pair in view plus the one being drawn.
        kept = kept.key() == current || kept.key() == previous ? std::next(kept) : pictures.erase(kept);
    }
    auto found = pictures.find(line);
    if (found == pictures.end()) {
        QPixmap picture(size() * devicePixelRatioF());
        picture.setDevicePixelRatio(devicePixelRatioF());
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setFont(lineFont);
        painter.setPen(navy);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap | Qt::TextExpandTabs, shownLines[line]);
        found = pictures.insert(line, picture);
    }
    return *found;
}

void FadingText::resizeEvent(QResizeEvent*) {
    // The kept pictures have the old size, so they are dropped and drawn again on demand.
    pictures.clear();
}
