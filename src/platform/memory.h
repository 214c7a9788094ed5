#pragma once

// Decoded photos take tens of megabytes each and live briefly on worker threads. The C library's
// allocator keeps the pages of freed ones in its pool, where the next photo of a print or an
// import finds them without faulting fresh pages in; once a job is done and the program turns
// idle, the pool gives its free pages back to the system, so a day of jobs does not pile them up.

// The allocator's settings for that. Called once at start-up, before other threads run.
void prepareMemory();

// The pool's free pages back to the system, whichever thread freed them.
void returnFreedMemory();

// The same on a worker half a second after the last call: a job has ended, and what it held (a
// closed work, its window, the last decodes) has been freed by then too. Calls close together
// give back once. GUI thread only.
void returnFreedMemorySoon();
