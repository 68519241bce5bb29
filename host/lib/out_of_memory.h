// When memory runs out.
//
// In the host's own code an allocation that fails throws std::bad_alloc,
// in whatever thread; the run carries it to the end like any failure and
// says "out of memory" (exit code 8), and what it made is removed on the
// way. Inside libxml2 no exception can pass, and the library's own paths
// for a failed allocation are not to be trusted (see member_check.cpp):
// there the run ends at once through EndRunOutOfMemory, as a termination
// signal ends it.
#pragma once

#include <cstddef>

namespace qvx::host {

// The words of the message, without the program's name.
inline constexpr const char* kOutOfMemory = "out of memory";

// Ends the run at once: ends the kit's process, removes every registered
// temporary (see cleanup.h), says "qvbconv: out of memory" and exits with
// kExitConversion. Only while the output has not begun to take its place.
[[noreturn]] void EndRunOutOfMemory();

// Holds a little memory back for EndRunOutOfMemory's own needs (and for
// SpendReserve); call once before the threads start.
void ReserveMemory();

// Why a thread could not be started (err, as std::thread's failure gives
// it), into out (n bytes, terminated; nothing is allocated): where the
// stack of a new thread does not fit in what the address space limit
// leaves, "out of memory" and that limit (ulimit -v), as a copy of the dump
// that does not fit says it; else the system's words, with the limit of
// processes (ulimit -u) where there is one.
void ThreadStartFailure(int err, char* out, std::size_t n);

// Runs f with the reserve given back for its duration, under a lock: for a
// first allocation that must not fail because a library cannot take its
// failure (libxml2's state of a new thread). Ends the run when the reserve
// cannot be taken again.
void WithReserveSpent(void (*f)());

} // namespace qvx::host
