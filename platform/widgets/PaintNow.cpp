#include "platform/widgets/PaintNow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// A window manager maps a new window within a few milliseconds; one that does not answer must
// not hold the sequence up.
constexpr std::chrono::milliseconds exposeBound(1000);
constexpr std::chrono::milliseconds exposePoll(10);

bool onScreen(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return !handle || handle->isExposed();
}

void waitUntilOnScreen(const QWidget& window) {
    if (onScreen(window))
        return;
    const QDeadlineTimer deadline(exposeBound);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (onScreen(window) || deadline.hasExpired())
            loop.quit();
    });
    poll.start(exposePoll);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void paintNow(QWidget& window) {
    if (!window.isVisible())
        return;
    waitUntilOnScreen(window);
    window.repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void keepPaintingFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
