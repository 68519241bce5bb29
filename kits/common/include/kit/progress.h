// Progress counters: frame records expected and frames written so far. The
// host polls progress_percent from another thread while a conversion runs.
#pragma once

#include <atomic>

#include "kit/types.h"

struct Progress_counters {
    std::atomic<u32> total;
    std::atomic<u32> done;
};
extern Progress_counters kit_progress;

void progress_reset();             // done = 0
void progress_set_total(u32 n);
void progress_step();              // done + 1 while below total
void progress_drop_frame();        // total - 1 while above 0
u8 progress_percent();
