#include "platform/widgets/PaintNow.h"

#include "platform/base/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QWidget>
#include <QWindow>

namespace {

// A window manager maps a new window within a few milliseconds; one that does not answer must
// not hold the sequence up.
constexpr std::chrono::milliseconds exposeBound(1000);
constexpr std::chrono::milliseconds poll(10);

bool onScreen(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return !handle || handle->isExposed();
}

} // namespace

void paintNow(QWidget& window) {
    if (!window.isVisible())
        return;
    const QDeadlineTimer deadline(exposeBound);
    waitProcessingEvents([&] { return onScreen(window) || deadline.hasExpired(); }, poll);
    window.repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void keepPaintingFor(std::chrono::milliseconds duration) {
    const QDeadlineTimer deadline(duration);
    waitProcessingEvents([&] { return deadline.hasExpired(); }, poll);
}
