#include "platform/memory.h"

#include <malloc.h>

namespace {

// Above a photo's preview (420 pixels, under 1 MB) and the allocator's small-block traffic,
// below any decoded camera image.
constexpr int largeBlock = 4 << 20;

} // namespace

void returnLargeBlocks() {
    // A fixed threshold also stops the allocator from raising it each time a large block is
    // freed, which is how image-sized blocks came to be kept.
    mallopt(M_MMAP_THRESHOLD, largeBlock);
}
