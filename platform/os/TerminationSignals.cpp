/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop. The signal handler only writes a
 * byte to a pipe, and a QSocketNotifier on the pipe's read end runs the handler.
 */
#include "platform/os/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void writeToPipe(int signalNumber) {
    const char byte = char(signalNumber);
    // When the non-blocking pipe is full, the byte is dropped; nothing is lost, because the bytes
    // already queued still wake the notifier.
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

} // namespace

void onTerminationSignal(std::function<void()> handler) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Owned by the process: it has to outlive every event loop.
    static QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [handler = std::move(handler)] {
        char byte = 0;
        // Drains every queued byte, so several signals that arrive before one wakeup run the
        // handler once; since the pipe is non-blocking, the loop ends instead of waiting.
        while (read(signalPipe[0], &byte, 1) > 0) {
        }
        handler();
    });
    struct sigaction action {};
    action.sa_handler = writeToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : std::array{SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}
