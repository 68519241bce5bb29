// Progress counters, polled from the host's thread while a conversion runs.

#include "kit/progress.h"

Progress_counters kit_progress;

void progress_reset() { kit_progress.done.store(0, std::memory_order_relaxed); }

void progress_set_total(u32 n) { kit_progress.total.store(n, std::memory_order_relaxed); }

void progress_step() {
    const u32 done = kit_progress.done.load(std::memory_order_relaxed);
    if (done < kit_progress.total.load(std::memory_order_relaxed))
        kit_progress.done.store(done + 1, std::memory_order_relaxed);
}

void progress_drop_frame() {
    const u32 total = kit_progress.total.load(std::memory_order_relaxed);
    if (total != 0) kit_progress.total.store(total - 1, std::memory_order_relaxed);
}

u8 progress_percent() {
    const u32 total = kit_progress.total.load(std::memory_order_relaxed);
    const u32 done = kit_progress.done.load(std::memory_order_relaxed);
    if (total == 0) return 0;
    // 64-bit product: done x 100 cannot wrap; a poll between two updates is
    // kept within 100.
    const unsigned long long p = (unsigned long long)done * 100u / total;
    return u8(p > 100 ? 100 : p);
}
