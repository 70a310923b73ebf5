#pragma once

#include <chrono>

class QWidget;

// For a program that works through a sequence of steps on its window's thread, with no event
// loop of its own (the launcher, the client's start-up). A window that is shown and repainted
// without an event loop is never put on screen by the window system: these let the window
// system map and expose it, and keep it painted and answering the accessibility bus while the
// sequence waits. User input is left for later meanwhile, so nothing the user does runs a handler
// in the middle of the sequence.

// When the window is visible: waits (briefly, with a bound) until the window system has it on
// screen, then paints it at once.
void paintNow(QWidget& window);

// Lets time pass with every window kept painted.
void keepPaintingFor(std::chrono::milliseconds duration);
