#pragma once

#include <functional>

// Runs the handler on the calling thread's event loop when the process receives SIGTERM,
// SIGINT or SIGHUP (the desktop session ending, a kill, Ctrl+C), so the program can end in
// order. Call once, on the main thread, before the event loop starts.
void onTerminationSignal(std::function<void()> handler);
