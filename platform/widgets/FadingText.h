#pragma once

#include "platform/widgets/BannerStrip.h"

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

// A strip that shows its lines one at a time, centred and word-wrapped, cross-fading from
// each line to the next: every 25 ms the new line's share rises by 8 points until it stands
// alone (13 steps); it is then held for 1000 ms. After the last line the first comes again.
// Within a line "\n" breaks the line, "\t" is a tab and "\\" one backslash; a backslash
// before any other character shows neither.
class FadingText : public BannerStrip {
    Q_OBJECT

public:
    explicit FadingText(QWidget* parent = nullptr);

    // A screen reader hears the message's lines as they show, one under the other: by default
    // the lines shown; a caller that repeats lines for the effect names the message's own lines.
    void clearLines();
    void setLines(const QStringList& lines);
    void setLines(const QStringList& lines, const QStringList& messageLines);
    QStringList lines() const { return allLines; }

    // What is drawn now: the line fading in (or standing), the line fading out (-1: none)
    // and the share of the one fading in, in percent.
    int currentLine() const { return current; }
    int previousLine() const { return previous; }
    int share() const { return sharePercent; }

    // A line as it shows, its escapes resolved.
    static QString shownText(const QString& line);
    static QStringList shownTexts(const QStringList& lines);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void moveTo(qint64 milliseconds) override;
    const QPixmap& linePicture(int line);

    QFont lineFont;
    QStringList allLines;
    QStringList shownLines;
    int current = -1;
    int previous = -1;
    int sharePercent = 0;
    QHash<int, QPixmap> pictures;
};
