#pragma once

#include <functional>

class QObject;

// Turns SIGTERM, SIGHUP and SIGINT into a call of `quit` on the event loop, so that they end the
// program through its normal quit instead of at once. Lives as long as `context`.
void routeQuitSignals(QObject* context, std::function<void()> quit);
