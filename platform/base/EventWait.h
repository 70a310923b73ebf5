#pragma once

#include <chrono>
#include <functional>

// Waits on the calling thread until done() gives true, asking it every poll. On the thread
// that runs the program's event loop (the windows' thread) the pending events other than user
// input are processed meanwhile, so the windows keep painting and answering the accessibility
// bus while nothing the user does runs a handler; any other thread just sleeps between the
// polls. done() runs on the calling thread.
void waitProcessingEvents(const std::function<bool()>& done, std::chrono::milliseconds poll);
