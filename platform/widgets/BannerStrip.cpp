/*
 * Implements the shared part of a banner strip. The clock is built with the tick interval and a
 * callback to the strip's moveTo, start and stop pass straight to it, and show and hide events let
 * it follow the strip's visibility.
 */
#include "platform/widgets/BannerStrip.h"

BannerStrip::BannerStrip(int intervalMilliseconds, QWidget* parent)
    : QWidget(parent), clock(*this, intervalMilliseconds, [this](qint64 ms) { moveTo(ms); }) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("Cabeçalho"));
}

void BannerStrip::start() {
    clock.start();
}

void BannerStrip::stop() {
    clock.stop();
}

void BannerStrip::showEvent(QShowEvent*) {
    clock.followVisibility();
}

void BannerStrip::hideEvent(QHideEvent*) {
    clock.followVisibility();
}

QFont stripFont(const QStringList& families, int pixels, bool bold) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
