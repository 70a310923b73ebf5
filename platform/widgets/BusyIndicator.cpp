/*
 * Draws twelve spokes whose brightness turns around the ring: every 80 ms the timer moves step on
 * by one, wrapping at twelve, and repaints.
 */
#include "platform/widgets/BusyIndicator.h"

#include <QPainter>

namespace {
constexpr int spokes = 12;
constexpr int frameMilliseconds = 80;
constexpr int extraLargeSize = 96;
} // namespace

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(extraLargeSize, extraLargeSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer.setInterval(frameMilliseconds);
    connect(&timer, &QTimer::timeout, this, [this] {
        step = (step + 1) % spokes;
        update();
    });
}

void BusyIndicator::startAnimation() {
    timer.start();
}

void BusyIndicator::stopAnimation() {
    timer.stop();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = width() / 2.0;
    for (int i = 0; i < spokes; ++i) {
        QColor color(0xe3, 0xc0, 0x5a);
        // A spoke's alpha grows with how far it lies past step, wrapping around. With step 0,
        // spoke 0 is faintest at 0.15 and spoke 11 is brightest at about 0.93.
        color.setAlphaF(0.15 + 0.85 * double((i + spokes - step) % spokes) / spokes);
        painter.setPen(QPen(color, radius / 6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.85));
        painter.rotate(360.0 / spokes);
    }
}
