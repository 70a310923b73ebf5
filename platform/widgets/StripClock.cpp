/*
 * Keeps a strip's animation time in milliseconds and reports every change through onAdvance.
 * start() resets the time to 0 and reports it at once, while timer ticks and advance() add steps
 * to it. followVisibility() decides from the running, manual and visible flags whether the timer
 * runs, and setManual() goes through it.
 */
#include "platform/widgets/StripClock.h"

StripClock::StripClock(QWidget& strip, int intervalMilliseconds, std::function<void(qint64)> onAdvance)
    : strip(strip), onAdvance(std::move(onAdvance)) {
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(intervalMilliseconds);
    // A tick adds whatever interval is in force at that moment, so after setInterval() each tick
    // moves the time by the new step.
    QObject::connect(&timer, &QTimer::timeout, &strip, [this] { advance(timer.interval()); });
}

void StripClock::start() {
    if (running) {
        return;
    }
    running = true;
    milliseconds = 0;
    onAdvance(milliseconds);
    followVisibility();
}

void StripClock::stop() {
    running = false;
    timer.stop();
}

void StripClock::advance(int step) {
    milliseconds += step;
    onAdvance(milliseconds);
}

void StripClock::setInterval(int intervalMilliseconds) {
    if (timer.interval() != intervalMilliseconds) {
        timer.setInterval(intervalMilliseconds);
    }
}

void StripClock::setManual(bool byHand) {
    manual = byHand;
    followVisibility();
}

void StripClock::followVisibility() {
    if (running && !manual && strip.isVisible()) {
        if (!timer.isActive()) {
            timer.start();
        }
    } else {
        timer.stop();
    }
}
