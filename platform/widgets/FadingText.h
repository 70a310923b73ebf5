#pragma once

#include "platform/widgets/StripClock.h"

#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

// A strip that shows its lines one at a time, centred and word-wrapped, cross-fading from
// each line to the next: every 25 ms the new line's share rises by 8 points until it stands
// alone (13 steps); it is then held for 1000 ms. After the last line the first comes again.
// Within a line "\n" breaks the line, "\t" is a tab and "\\" one backslash; a backslash
// before any other character shows neither.
class FadingText : public QWidget {
    Q_OBJECT

public:
    explicit FadingText(QWidget* parent = nullptr);

    void clearLines();
    void setLines(const QStringList& lines);
    QStringList lines() const { return allLines; }

    void start();
    void stop();
    bool isRunning() const { return clock.isRunning(); }

    void advance(int milliseconds) { clock.advance(milliseconds); }
    bool isTicking() const { return clock.isTicking(); }
    StripClock& animationClock() { return clock; }

    // What is drawn now: the line fading in (or standing), the line fading out (-1: none)
    // and the share of the one fading in, in percent.
    int currentLine() const { return current; }
    int previousLine() const { return previous; }
    int share() const { return sharePercent; }

    // A line as it shows, its escapes resolved.
    static QString shownText(const QString& line);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void moveTo(qint64 milliseconds);
    const QPixmap& linePicture(int line);

    StripClock clock;
    QStringList allLines;
    QStringList shownLines;
    int current = -1;
    int previous = -1;
    int sharePercent = 0;
    QHash<int, QPixmap> pictures;
};
