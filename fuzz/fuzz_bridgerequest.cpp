// Feeds arbitrary bytes to the bridge's frame reader and job decoder. Besides not crashing, a
// job that is accepted must survive being written and read back unchanged, and the reader must
// never take a byte beyond the message it announced.
#include "bridge/bridge.h"
#include "core/error.h"

#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte sets how many bytes each read hands out, as a pipe may split a message.
    if (size == 0)
        return 0;
    const qint64 step = 1 + data[0] % 64;
    ++data;
    --size;
    qint64 taken = 0;
    const Bridge::Source source = [&](char* buffer, qint64 max) {
        const qint64 n = std::min({max, step, qint64(size) - taken});
        std::memcpy(buffer, data + taken, size_t(n));
        taken += n;
        return n;
    };
    try {
        const std::optional<PrintJob> job = Bridge::request(source);
        if (job) {
            const PrintJob again = PrintJob::fromJson(job->toJson());
            if (!(again == *job))
                std::abort();
            again.validate();
        }
    } catch (const Error&) {
    }
    if (size >= 4 && taken > 4 + qint64(qFromLittleEndian<quint32>(data)))
        std::abort();
    return 0;
}
