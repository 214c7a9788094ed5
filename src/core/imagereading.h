#pragma once

// Process-wide settings for decoding photos. main() calls it once at start-up, before any
// photo is read on any thread.
void prepareImageReading();
