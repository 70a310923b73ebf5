/*
 * Jobs wait in a list and run from a single-shot timer. post() starts the timer at once when it is
 * idle, and runReady() runs jobs from the front. While any job is still queued, the timer is
 * started again for 50 ms.
 */
#include "client/IdleQueue.h"

#include <QApplication>
#include <QScopeGuard>

namespace {

constexpr int pollInterval = 50;

} // namespace

IdleQueue::IdleQueue(std::function<bool()> busy, QObject* parent)
    : QObject(parent), operationRunning(std::move(busy)) {
    poll.setSingleShot(true);
    connect(&poll, &QTimer::timeout, this, &IdleQueue::runReady);
}

void IdleQueue::post(std::function<void()> job, Wait wait, const QString& key) {
    if (!key.isEmpty())
        jobs.removeIf([&](const Job& waiting) { return waiting.key == key; });
    jobs.append({std::move(job), wait, key});
    if (!poll.isActive())
        poll.start(0);
}

bool IdleQueue::ready(const Job& job) const {
    if (operationRunning())
        return false;
    return job.wait == Wait::ForOperations || !QApplication::activeModalWidget();
}

void IdleQueue::runReady() {
    // A job that opens a message box must not see the next one run inside it.
    if (running) {
        poll.start(pollInterval);
        return;
    }
    running = true;
    // This runs on every way out, a throwing job included. It clears the flag and starts the timer
    // again if jobs remain.
    const auto finished = qScopeGuard([this] {
        running = false;
        if (!jobs.isEmpty())
            poll.start(pollInterval);
    });
    // Running stops at the first job that is not ready, so later jobs wait behind it and keep
    // their posting order.
    while (!jobs.isEmpty() && ready(jobs.first())) {
        const Job job = jobs.takeFirst();
        job.run();
    }
}
