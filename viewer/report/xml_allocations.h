// The memory libxml2 and libxslt take, counted by thread, and the bound of
// memory and time of one piece of their work. libxml2 is given allocation
// functions over malloc that keep the bytes each thread holds (the block
// sizes malloc reports); a bound opened on a thread refuses any allocation
// that would take the thread's holding more than its budget above where it
// stood at the start, and notes when its time is over. Either way it calls
// its stop once, so that the work ends soon (a style sheet is stopped).
#pragma once

#include <chrono>
#include <cstddef>

namespace qvx {

// Gives libxml2 the counting allocation functions. Done once, before main
// (a static initialiser of this file) and again harmlessly by whoever
// depends on the count; blocks taken before are freed by the same malloc.
void CountXmlAllocations();

class TXmlWorkBound {
public:
    using TStop = void (*)(void* arg);

    // Opens the bound on this thread (one at a time on a thread).
    TXmlWorkBound(std::size_t bytes, std::chrono::steady_clock::duration time, TStop stop, void* arg);
    ~TXmlWorkBound();
    TXmlWorkBound(const TXmlWorkBound&) = delete;
    TXmlWorkBound& operator=(const TXmlWorkBound&) = delete;

    // Whether the time is over (noted, and the stop called, the first time).
    bool TimeOver();
    // Whether an allocation was refused or the time was over.
    bool Spent() const { return memorySpent_ || timeSpent_; }
    bool MemorySpent() const { return memorySpent_; }
    bool TimeSpent() const { return timeSpent_; }

    // For the allocation functions: whether the thread may take bytes more.
    bool Admit(std::size_t more, long long held);

private:
    void spend();

    long long start_ = 0;
    long long budget_;
    std::chrono::steady_clock::time_point deadline_;
    TStop stop_;
    void* arg_;
    unsigned calls_ = 0;
    bool memorySpent_ = false;
    bool timeSpent_ = false;
    bool stopped_ = false;
    TXmlWorkBound* outer_ = nullptr;
};

} // namespace qvx
