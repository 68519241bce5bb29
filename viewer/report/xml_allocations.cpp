#include "xml_allocations.h"

#include <libxml/xmlmemory.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace qvx {

namespace {

// What the thread holds of libxml2's blocks (may go below zero by blocks
// taken before the count began and freed since), and its open bound.
struct TThreadCount {
    long long Held = 0;
    TXmlWorkBound* Bound = nullptr;
};
thread_local TThreadCount tCount;

long long sizeOf(void* p) { return p ? static_cast<long long>(malloc_usable_size(p)) : 0; }

void* countedMalloc(std::size_t n) {
    TThreadCount& t = tCount;
    if (t.Bound && !t.Bound->Admit(n, t.Held)) return nullptr;
    void* p = std::malloc(n);
    t.Held += sizeOf(p);
    return p;
}

void* countedRealloc(void* p, std::size_t n) {
    TThreadCount& t = tCount;
    const long long old = sizeOf(p);
    const std::size_t more = static_cast<long long>(n) > old ? n - static_cast<std::size_t>(old) : 0;
    if (t.Bound && !t.Bound->Admit(more, t.Held)) return nullptr;
    void* q = std::realloc(p, n);
    if (q)
        t.Held += sizeOf(q) - old;
    else if (n == 0)
        t.Held -= old;  // realloc to nothing frees
    return q;
}

void countedFree(void* p) {
    if (!p) return;
    tCount.Held -= sizeOf(p);
    std::free(p);
}

char* countedStrdup(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    void* p = countedMalloc(n);
    if (p) std::memcpy(p, s, n);
    return static_cast<char*>(p);
}

// Before main, so that libxml2's first blocks are counted as well.
const bool kCounting = [] {
    CountXmlAllocations();
    return true;
}();

} // namespace

void CountXmlAllocations() {
    static const bool done = xmlMemSetup(countedFree, countedMalloc, countedRealloc, countedStrdup) == 0;
    (void)done;
    (void)kCounting;
}

TXmlWorkBound::TXmlWorkBound(std::size_t bytes, std::chrono::steady_clock::duration time, TStop stop, void* arg)
    : budget_(static_cast<long long>(bytes)), deadline_(std::chrono::steady_clock::now() + time), stop_(stop),
      arg_(arg) {
    CountXmlAllocations();
    TThreadCount& t = tCount;
    start_ = t.Held;
    outer_ = t.Bound;
    t.Bound = this;
}

TXmlWorkBound::~TXmlWorkBound() { tCount.Bound = outer_; }

void TXmlWorkBound::spend() {
    if (stopped_) return;
    stopped_ = true;
    if (stop_) stop_(arg_);
}

bool TXmlWorkBound::TimeOver() {
    if (!timeSpent_ && std::chrono::steady_clock::now() >= deadline_) {
        timeSpent_ = true;
        spend();
    }
    return timeSpent_;
}

bool TXmlWorkBound::Admit(std::size_t more, long long held) {
    // The clock is read at every 64th allocation: long XPath work allocates.
    if ((++calls_ & 63u) == 0) TimeOver();
    if (more == 0) return true;
    if (more > static_cast<std::size_t>(budget_) || held - start_ + static_cast<long long>(more) > budget_) {
        memorySpent_ = true;
        spend();
        return false;
    }
    return true;
}

} // namespace qvx
