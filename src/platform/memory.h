#pragma once

// Decoded photos take tens of megabytes each and live briefly on worker threads. Left to
// itself, the C library's allocator keeps such blocks in the threads' pools once it has seen a
// few freed, so a day of imports and prints would hold several times what the program needs.
// This gives blocks of image size mappings of their own, which go back to the system as soon
// as they are freed. Called once at start-up, before other threads run.
void returnLargeBlocks();
