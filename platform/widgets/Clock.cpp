#include "platform/widgets/Clock.h"

#include <QTime>

namespace {

int millisecondsToNextSecond() {
    return 1000 - QTime::currentTime().msec();
}

} // namespace

Clock::Clock(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    ticker.setSingleShot(true);
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, this, &Clock::showCurrentTime);
    showCurrentTime();
}

void Clock::showEvent(QShowEvent* event) {
    showCurrentTime();
    QLabel::showEvent(event);
}

void Clock::hideEvent(QHideEvent* event) {
    ticker.stop();
    QLabel::hideEvent(event);
}

// Each tick is aimed at the next change of second, so no second is skipped or shown twice.
void Clock::showCurrentTime() {
    setText(QTime::currentTime().toString("HH:mm:ss"));
    if (isVisible())
        ticker.start(millisecondsToNextSecond());
}
