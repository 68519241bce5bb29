// Runs of zero bytes in a dump, stepped over in one go.
//
// Where the section chain expects a section head, a zero byte is an empty
// name length and five zero bytes are an empty section (no name, no data).
// A dump padded with zeros, or a sparse file, is therefore a long run of
// empty sections; walked head by head it costs a read or two for every five
// bytes. The readers of the chain (the kits' section lookup and the host's
// check of a dump) find where such a run ends with large reads instead, and
// step over holes without reading them.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/types.h"

// Number of leading zero bytes of p[0, n).
inline u32 zero_prefix_length(const u8* p, u32 n) {
    u32 i = 0;
    while (n - i >= 64) {
        std::uint64_t any = 0;
        for (u32 k = 0; k < 64; k += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i + k, 8);
            any |= w;
        }
        if (any) break;
        i += 64;
    }
    while (i < n && p[i] == 0) ++i;
    return i;
}

// The first offset in [from, end) of the open file fd that holds a non-zero
// byte; end when there is none. Data is read with pread into buf (room
// bytes); holes (SEEK_DATA, SEEK_HOLE) are stepped over unread. The file
// offset of fd is left as it was. A read that fails or finds the file
// shorter ends the run where it happened.
inline off_t zero_run_end(int fd, off_t from, off_t end, u8* buf, u32 room) {
    const off_t saved = lseek(fd, 0, SEEK_CUR);
    bool holes = saved >= 0;
    off_t pos = from;
    while (pos < end) {
        off_t data_end = end;
        if (holes) {
            const off_t data = lseek(fd, pos, SEEK_DATA);
            if (data < 0 && errno == ENXIO) {
                pos = end;  // nothing but a hole from here on
                break;
            }
            if (data < 0) {
                holes = false;  // not known here: read everything
            } else if (data > pos) {
                pos = data < end ? data : end;
                continue;
            } else {
                const off_t hole = lseek(fd, pos, SEEK_HOLE);
                if (hole > pos && hole < end) data_end = hole;
            }
        }
        bool stop = false;
        while (pos < data_end) {
            const off_t left = data_end - pos;
            const u32 want = left < off_t(room) ? u32(left) : room;
            const ssize_t got = pread(fd, buf, want, pos);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                stop = true;
                break;
            }
            const u32 zeros = zero_prefix_length(buf, u32(got));
            pos += zeros;
            if (zeros < u32(got)) {
                stop = true;
                break;
            }
        }
        if (stop) break;
    }
    if (saved >= 0) lseek(fd, saved, SEEK_SET);
    return pos < end ? pos : end;
}
