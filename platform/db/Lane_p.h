#pragma once

// Where the calls into the client library run: never on the caller's thread, so that a server or
// a link that does not answer holds up a thread of the connection's own and never the window's.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace db::detail {

// A piece of work done on another thread, and the wait for it. Shared between the thread that
// does it and the one that waits, so either may be gone first.
class Call {
public:
    explicit Call(std::function<void()> work) : work(std::move(work)) {}

    // On the working thread: runs the work, keeps what it throws, and marks the call finished.
    void run();
    bool finished() const;
    // Blocks for up to the given time; true when the call has finished.
    bool waitFor(std::chrono::milliseconds time) const;
    // Throws what the work threw, if anything.
    void rethrow() const;

private:
    std::function<void()> work;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool done = false;
    std::exception_ptr failure;
};

// Runs calls one at a time, in the order they were queued, on a thread of its own: the calls of
// one connection stay serialised there.
class Lane {
public:
    Lane();
    // Runs what is queued still, then ends the thread.
    ~Lane();
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    std::shared_ptr<Call> queue(std::function<void()> work);

private:
    void serve();

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<Call>> waiting;
    bool ending = false;
    std::thread thread;
};

// Runs the work on a thread of its own that nobody waits to end: for an attach, which nothing can
// cut short, and whose result is simply dropped when nobody wants it any more.
std::shared_ptr<Call> runApart(std::function<void()> work);

// Waits for a call. A call that ends within a moment is waited for plainly; past that the window's
// thread keeps processing its pending events other than user input (see waitProcessingEvents).
// When the call runs past bound, overdue runs once: it makes the call end (by cutting its
// connection) and returns false to go on waiting, or returns true to give the call up. Gives
// whether the call finished, and rethrows what it threw.
bool await(const Call& call, std::chrono::milliseconds bound, const std::function<bool()>& overdue);

} // namespace db::detail
