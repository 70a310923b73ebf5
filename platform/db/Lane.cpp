/*
 * Runs client-library work away from the caller's thread and waits for it. A Call holds the work,
 * what it threw and a done flag, all behind its mutex, and wakes waiters through its condition
 * variable. A Lane hands queued Calls one at a time to its single thread, while runApart gives one
 * Call a detached thread. await first blocks on the Call for a moment, then polls it while the
 * caller's thread processes events, and calls overdue once the bound has passed.
 */
#include "platform/db/Lane_p.h"

#include "platform/base/EventWait.h"

#include <QDeadlineTimer>

namespace db::detail {
namespace {

// Most calls end within this; the caller's thread waits for them without processing anything, so
// they keep the order of a plain call. A longer wait keeps the windows painting.
constexpr std::chrono::milliseconds moment(40);
// Interval handed to waitProcessingEvents between checks of the finished and overdue condition.
constexpr std::chrono::milliseconds poll(5);

} // namespace

void Call::run() {
    std::exception_ptr thrown;
    try {
        work();
    } catch (...) {
        thrown = std::current_exception();
    }
    // The failure and done are set together under the mutex, so any waiter that sees done also
    // sees what was thrown.
    std::lock_guard lock(mutex);
    failure = thrown;
    done = true;
    changed.notify_all();
}

bool Call::finished() const {
    std::lock_guard lock(mutex);
    return done;
}

bool Call::waitFor(std::chrono::milliseconds time) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, time, [this] { return done; });
}

void Call::rethrow() const {
    std::lock_guard lock(mutex);
    if (failure)
        std::rethrow_exception(failure);
}

Lane::Lane() : thread([this] { serve(); }) {}

Lane::~Lane() {
    {
        std::lock_guard lock(mutex);
        ending = true;
    }
    changed.notify_all();
    // serve leaves only once the queue is empty, so the join waits for every call still queued.
    thread.join();
}

std::shared_ptr<Call> Lane::queue(std::function<void()> work) {
    auto call = std::make_shared<Call>(std::move(work));
    {
        std::lock_guard lock(mutex);
        waiting.push_back(call);
    }
    changed.notify_all();
    return call;
}

void Lane::serve() {
    for (;;) {
        std::shared_ptr<Call> next;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return ending || !waiting.empty(); });
            // Reached with an empty queue only when ending is set; while calls remain they run
            // even after the destructor asked to end.
            if (waiting.empty())
                return;
            next = std::move(waiting.front());
            waiting.pop_front();
        }
        // Runs outside the lock, so queue() on other threads is not held up by a long call.
        next->run();
    }
}

std::shared_ptr<Call> runApart(std::function<void()> work) {
    auto call = std::make_shared<Call>(std::move(work));
    // The thread holds its own shared_ptr, so the Call outlives a waiter that gives it up.
    std::thread([call] { call->run(); }).detach();
    return call;
}

bool await(const Call& call, std::chrono::milliseconds bound, const std::function<bool()>& overdue) {
    if (!call.waitFor(moment)) {
        // The deadline counts from the end of the first moment: with a bound of 30 s it expires
        // 29.96 s later, about 30 s after the call started.
        const QDeadlineTimer deadline(bound - moment);
        bool pastBound = false;
        bool givenUp = false;
        waitProcessingEvents(
            [&] {
                if (call.finished())
                    return true;
                // pastBound makes overdue run only once; if it returns false, the loop keeps
                // waiting until the call finishes.
                if (!pastBound && deadline.hasExpired()) {
                    pastBound = true;
                    givenUp = overdue();
                }
                return givenUp;
            },
            poll);
        if (givenUp)
            return false;
    }
    call.rethrow();
    return true;
}

} // namespace db::detail
