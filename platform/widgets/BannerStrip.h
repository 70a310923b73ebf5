#pragma once

#include "platform/widgets/StripClock.h"

#include <QFont>
#include <QStringList>
#include <QWidget>

// What every header banner strip shares: the clock that moves its animation on, its start
// and stop, and the name a screen reader hears. A strip keeps only what is its own: how it
// follows the time (moveTo) and how it paints. Strips paint every pixel themselves.
class BannerStrip : public QWidget {
    Q_OBJECT

public:
    // A started strip animates while it is visible and stands still while hidden.
    void start();
    void stop();
    bool isRunning() const { return clock.isRunning(); }

    // The animation time, moved on by the timer or directly by tests.
    void advance(int milliseconds) { clock.advance(milliseconds); }
    bool isTicking() const { return clock.isTicking(); }
    StripClock& animationClock() { return clock; }

protected:
    // The timer ticks every intervalMilliseconds until the strip changes the interval.
    BannerStrip(int intervalMilliseconds, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Brings what the strip shows to the animation time reached, in milliseconds since start().
    virtual void moveTo(qint64 milliseconds) = 0;

    StripClock clock;
};

// A banner font in pixels: the first of the families that the system has, else the nearest.
QFont stripFont(const QStringList& families, int pixels, bool bold = false);
