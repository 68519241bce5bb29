// What the viewer and its style sheet process (quarvex-xslt) say to each
// other over the socket that is the process's standard input and output.
// Plain C++: both sides include it. Numbers are little-endian.
//
// The request, from the viewer, once:
//   kRequestMagic (4 bytes), kProtocolVersion (u32),
//   the output left to the report (u64),
//   the number of sources (u32), each a length (u64) and the XML text,
//   the number of sheets (u32), each a length (u64) and the sheet's text,
//   the number of jobs (u32), each its index in the report (u32), its source
//   (u32) and its sheet (u32).
// The answers, in the order of the jobs:
//   kBegin, the job's index (u32): its work begins;
//   kResult, the job's index (u32), a TXslOutcome (u8), a length (u64) and
//   the output (UTF-8; empty unless the outcome is Done).
// The process ends with 0 once every job is answered; any other end (a
// signal of a kernel limit, a crash) leaves the job that had begun without
// its answer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvx::xslproto {

inline constexpr char kRequestMagic[4] = {'Q', 'X', 'S', 'L'};
inline constexpr std::uint32_t kProtocolVersion = 1;

inline constexpr unsigned char kBegin = 'B';
inline constexpr unsigned char kResult = 'R';

// Bounds of a request the process accepts.
inline constexpr std::uint32_t kMaxCount = 1u << 16;              // sources, sheets or jobs
inline constexpr std::uint64_t kMaxTextSize = std::uint64_t(1) << 28;  // one source or sheet

enum class TXslOutcome : unsigned char {
    Done = 0,          // the output follows
    SheetUnreadable,   // the sheet is not well-formed XML
    SheetError,        // it is not a valid style sheet
    SourceUnreadable,  // the source document could not be read
    Failed,            // the transformation failed (an error of the sheet at run time)
    OutputFailed,      // the result could not be written out
    StepsSpent,        // stopped at its bound of instructions or XPath operations
    MemoryRefused,     // an allocation was refused (the address space limit)
    OutputOver,        // its output would exceed what is left to the report
};
inline constexpr unsigned char kLastOutcome = static_cast<unsigned char>(TXslOutcome::OutputOver);

inline void Put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void Put64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint32_t Get32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline std::uint64_t Get64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

} // namespace qvx::xslproto
