/*
 * Chooses between two ways of waiting: a sleep loop off the event-loop thread and, on that thread,
 * a nested event loop that a polling timer quits.
 */
#include "platform/base/EventWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace {

bool onEventLoopThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->thread() == QThread::currentThread();
}

} // namespace

void waitProcessingEvents(const std::function<bool()>& done, std::chrono::milliseconds poll) {
    // Checked first, so a condition that already holds returns at once, without a sleep or a loop
    // that lasts one poll.
    if (done())
        return;
    if (!onEventLoopThread()) {
        do
            QThread::msleep(static_cast<unsigned long>(poll.count()));
        while (!done());
        return;
    }
    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    timer.start(poll);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
