// Builds a fixed text file line by line into fixed-size line buffers (for
// write_text_file): printf-formatted lines, bounded in number and length.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

// Appends one formatted line; ok turns false (and stays false) when the
// lines are full or a line does not fit its buffer.
template <std::size_t Room>
struct Line_sink {
    char (*lines)[Room];
    std::size_t max_lines;
    std::size_t count;
    bool ok;

    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!ok || count >= max_lines) {
            ok = false;
            return;
        }
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(lines[count], Room, fmt, ap);
        va_end(ap);
        if (n < 0 || std::size_t(n) >= Room) {
            ok = false;
            return;
        }
        ++count;
    }
};

// An optional attribute as text: ` name="value"`, or nothing when the value
// is null.
inline void optional_attr(char* out, std::size_t room, const char* name, const char* value) {
    if (value) std::snprintf(out, room, " %s=\"%s\"", name, value);
    else if (room) out[0] = 0;
}
