#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

// The time of a banner strip's animation. A started strip moves on by one timer interval at
// each tick; the timer runs only while the strip is started and visible, so a stopped or
// hidden strip costs nothing. Tests move the time on with advance() instead of waiting.
class StripClock {
public:
    // onAdvance gets the animation time reached, in milliseconds since start().
    StripClock(QWidget& strip, int intervalMilliseconds, std::function<void(qint64)> onAdvance);

    // Starts from time 0 unless already started.
    void start();
    void stop();
    bool isRunning() const { return running; }
    bool isTicking() const { return timer.isActive(); }

    void advance(int milliseconds);
    qint64 elapsed() const { return milliseconds; }

    // Time until the next tick; the strip may change it to skip ticks that draw nothing.
    void setInterval(int intervalMilliseconds);

    // Called by the strip when it is shown or hidden.
    void followVisibility();

    // A manual clock never ticks by itself: only advance() moves the time.
    void setManual(bool manual);

private:
    QWidget& strip;
    QTimer timer;
    std::function<void(qint64)> onAdvance;
    qint64 milliseconds = 0;
    bool running = false;
    bool manual = false;
};
