#pragma once

// Lowers the calling worker thread's share of the processor below the GUI thread's, once per
// thread, so that on a busy machine the window keeps its share against the program's own
// workers. Does nothing where the system refuses.
void yieldToInterface();

class QThreadPool;
// A new pool of workers on all cores but the one the GUI thread needs to stay live; its tasks
// call yieldToInterface() themselves.
QThreadPool* newWorkerPool();
