// Raw dump reader: section lookup and the common records.

#include "kit/dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>

#include "kit/zero_run.h"

namespace {

// Runs of zero bytes (runs of empty sections) found in the section chain,
// so that later lookups step over them unread: kept for one file while any
// stream of dump_open is open, and forgotten when the last one is closed.
enum { ZERO_RUNS_KEPT = 4, ZERO_RUN_KEPT_MIN = 4096, ZERO_SCAN_BUFFER = 32768 };

// Half-open byte range [start, end) of zero bytes that begins at the head of an empty section; a
// cached run is used for any pos with start <= pos < end.
struct Zero_run {
    off_t start, end;
};

// Identifies the file the cached runs belong to by device, inode, size and modification time to
// the nanosecond. When fstat of the current dump gives anything different, the cache is emptied
// and re-keyed, so runs found in one file are not applied to another file or to a file changed
// since.
struct Zero_runs {
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime;
    // Number of filled entries in run, at most ZERO_RUNS_KEPT; once it is full, newly found runs
    // are not cached.
    u32 count;
    Zero_run run[ZERO_RUNS_KEPT];
};

// One cache is shared by all streams, and it describes one file at a time.
Zero_runs zero_runs;
// Streams opened by dump_open and not yet closed; while it is zero, skip_empty_sections neither
// reads nor fills the cache.
u32 open_dumps;

bool same_file(const struct stat& st, const Zero_runs& z) {
    return st.st_dev == z.dev && st.st_ino == z.ino && st.st_size == z.size && st.st_mtim.tv_sec == z.mtime.tv_sec &&
           st.st_mtim.tv_nsec == z.mtime.tv_nsec;
}

// pos: the head of an empty section (five zero bytes), the first of a run.
// Returns the position after the last empty section of the run, as walking
// them one by one would reach it.
off_t skip_empty_sections(Dump_file dump, off_t pos, off_t end) {
    const int fd = fileno(dump);
    struct stat st;
    // The cache is used only while some dump_open stream is open and fstat succeeds.
    const bool keep = open_dumps > 0 && fstat(fd, &st) == 0;
    if (keep && !same_file(st, zero_runs)) {
        zero_runs.count = 0;
        zero_runs.dev = st.st_dev;
        zero_runs.ino = st.st_ino;
        zero_runs.size = st.st_size;
        zero_runs.mtime = st.st_mtim;
    }
    // -1 means no cached run covers pos.
    off_t run_end = -1;
    if (keep)
        for (u32 i = 0; i < zero_runs.count; ++i)
            if (zero_runs.run[i].start <= pos && pos < zero_runs.run[i].end) run_end = zero_runs.run[i].end;
    if (run_end < 0) {
        u8 buf[ZERO_SCAN_BUFFER];
        // The five bytes at pos are already known to be zero, so the scan starts after them,
        // bounded by end.
        run_end = zero_run_end(fd, pos + 5, end, buf, sizeof buf);
        // Only runs of at least ZERO_RUN_KEPT_MIN bytes are cached, so short runs cost no slot.
        if (keep && run_end - pos >= ZERO_RUN_KEPT_MIN && zero_runs.count < ZERO_RUNS_KEPT)
            zero_runs.run[zero_runs.count++] = Zero_run{pos, run_end};
    }
    // The scan found nothing past the first section, so only that one five-byte empty section is
    // stepped over.
    if (run_end < pos + 5) return pos + 5;
    // Rounds down to whole five-byte sections. With pos 100 and run_end 117, 17 / 5 * 5 = 15 gives
    // 115: the two zero bytes at 115 and 116 start a section head that is not all zero, and it is
    // read normally.
    return pos + (run_end - pos) / 5 * 5;
}

// Leaves the stream at end of file, so every caller seeks back afterwards; returns -1 if the seek
// fails.
off_t file_size(Dump_file dump) {
    if (fseeko(dump, 0, SEEK_END) != 0) return -1;
    return ftello(dump);
}

} // namespace

Dump_file dump_open(const char* path) {
    if (!path || !*path) return nullptr;
    // Only a regular file is a dump. O_NONBLOCK: opening a FIFO would wait
    // for a writer otherwise; reads of a regular file never wait.
    struct stat st;
    // If stat fails, open is still tried, and the fstat below decides.
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    const int flags = fcntl(fd, F_GETFL);
    Dump_file dump = nullptr;
    // The open descriptor is checked again, because the path could name something else by the time
    // open ran; clearing O_NONBLOCK makes later reads ordinary blocking reads.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        dump = fdopen(fd, "rb");
    // fdopen did not take the descriptor, so it is closed here; on success the stream owns it.
    if (!dump) {
        close(fd);
        return nullptr;
    }
    ++open_dumps;
    return dump;
}

void dump_close(Dump_file dump) {
    if (!dump) return;
    std::fclose(dump);
    // The guard keeps the count from wrapping below zero; the last close empties the cache.
    if (open_dumps > 0 && --open_dumps == 0) zero_runs.count = 0;
}

// Walks the section chain from DUMP_HEADER_SIZE. Each section is a length byte, that many name
// bytes, a four-byte length decoded by get_u32, then the data. On a match the stream stands at the
// first data byte and *size holds the length. Returns false when the name is absent, the chain is
// truncated or a seek fails.
bool dump_find_section_sized(const char* name, Dump_file dump, u32* size) {
    if (size) *size = 0;
    if (!dump || !name) return false;
    const off_t end = file_size(dump);
    // file_size moved the stream to the end, so the walk must seek back to the first section.
    if (end < 0 || fseeko(dump, DUMP_HEADER_SIZE, SEEK_SET) != 0) return false;
    const std::size_t want = std::strlen(name);
    off_t pos = DUMP_HEADER_SIZE;
    while (pos < end) {
        u8 head[4];
        unsigned char name_len = 0;
        // A name length is an unsigned char, so it never exceeds 255 and always fits.
        char section[256];
        if (std::fread(&name_len, 1, 1, dump) != 1) return false;
        if (std::fread(section, 1, name_len, dump) != name_len) return false;
        if (std::fread(head, 1, 4, dump) != 4) return false;
        const u32 length = get_u32(head);
        // The length comparison means that a name longer than 255 bytes never matches.
        if (name_len == want && std::memcmp(section, name, want) == 0) {
            if (size) *size = length;
            return true;
        }
        if (name_len == 0 && length == 0) {
            // The stream stands after the last of the run, as after walking it.
            pos = skip_empty_sections(dump, pos, end);
            if (fseeko(dump, pos, SEEK_SET) != 0) return false;
            continue;
        }
        // The sum is done in off_t so a length near the u32 maximum cannot wrap. For a name of 6
        // bytes and 100 data bytes, pos advances 1 + 6 + 4 + 100 = 111.
        pos += off_t(1) + name_len + 4 + off_t(length);
        if (pos >= end) break;  // the data runs to or past the end of the file
        if (fseeko(dump, pos, SEEK_SET) != 0) return false;
    }
    return false;
}

bool dump_find_section(const char* name, Dump_file dump) {
    u32 size = 0;
    return dump_find_section_sized(name, dump, &size);
}

// Returns the smaller of data_length and the bytes left from the current position to end of file,
// then restores the position. With the stream at 1000, the file ending at 1050 and a length of 80,
// it returns 50. Returns 0 if the position cannot be read or restored.
u32 dump_section_available(Dump_file dump, u32 data_length) {
    const off_t here = ftello(dump);
    if (here < 0) return 0;
    const off_t end = file_size(dump);
    if (fseeko(dump, here, SEEK_SET) != 0 || end < here) return 0;
    const off_t left = end - here;
    return left < off_t(data_length) ? u32(left) : data_length;
}

// Reads at most min(n, limit) bytes and zero-fills the rest of the n-byte buffer, so all n bytes
// are always set; returns the count actually read, 0 for a null stream.
u32 dump_read_bytes(Dump_file dump, void* buf, u32 n, u32 limit) {
    const u32 want = limit < n ? limit : n;
    const u32 got = dump ? u32(std::fread(buf, 1, want, dump)) : 0;
    if (got < n) std::memset(static_cast<u8*>(buf) + got, 0, n - got);
    return got;
}

// A 12-byte section read into 16 bytes leaves the last 4 bytes zero; a missing section leaves all
// n bytes zero.
bool dump_read_section(Dump_file dump, const char* name, void* buf, u32 n) {
    u32 size = 0;
    if (!dump_find_section_sized(name, dump, &size)) {
        std::memset(buf, 0, n);
        return false;
    }
    dump_read_bytes(dump, buf, n, dump_section_available(dump, size));
    return true;
}

// Reinterprets the 32-bit pattern as a float; memcpy avoids type-punning through pointers.
float get_f32(const u8* p) {
    const u32 bits = get_u32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Copies up to width bytes, stopping at the first zero byte, and always writes a terminator, so
// out needs width + 1 bytes.
void copy_text_field(char* out, const u8* field, u32 width) {
    u32 n = 0;
    while (n < width && field[n]) {
        out[n] = char(field[n]);
        ++n;
    }
    out[n] = 0;
}

Time_fields get_time_fields(const u8* p) { return Time_fields{p[0], p[1], p[2], p[3], p[4], p[5]}; }

// Fields sit at offsets 0, 32 and 34; a missing section yields an empty name and zero ids, with
// false returned.
bool read_format_info(Dump_file dump, Format_info* out) {
    u8 b[FORMAT_INFO_SIZE];
    const bool found = dump_read_section(dump, "format", b, sizeof b);
    copy_text_field(out->system_name, b, SYSTEM_NAME_WIDTH);
    out->format_id = get_u16(b + 32);
    out->format_ver = get_u16(b + 34);
    return found;
}

// read_basic_info falls back to BASIC_INFO_82 when it is given no layout.
const Basic_info_layout BASIC_INFO_82 = {82, 0, 32, 0, 0, 32, 16, 48, 16, 64, 70, 76};
const Basic_info_layout BASIC_INFO_114 = {114, 0, 32, 32, 31, 64, 16, 80, 16, 96, 102, 108};
const Basic_info_layout BASIC_INFO_114_SINGLE_NAME = {114, 0, 32, 0, 0, 32, 48, 80, 16, 96, 102, 108};

namespace {

// Gives an empty text when width is zero or the offset lies outside the record; otherwise width is
// clipped to BASIC_TEXT_ROOM - 1 and to the record's end. Offset 100, width 32 and size 114 copy
// 14 bytes.
void text_at(char* out, const u8* rec, u16 offset, u16 width, u16 size) {
    out[0] = 0;
    if (width == 0 || offset >= size) return;
    if (width > BASIC_TEXT_ROOM - 1) width = BASIC_TEXT_ROOM - 1;
    if (offset + width > size) width = u16(size - offset);
    copy_text_field(out, rec + offset, width);
}

// Gives all zero fields when the six bytes do not fit inside the record.
Time_fields time_at(const u8* rec, u16 offset, u16 size) {
    if (offset + 6 > size) return Time_fields{};
    return get_time_fields(rec + offset);
}

} // namespace

bool read_basic_info(Dump_file dump, const Basic_info_layout* layout, Basic_info* out) {
    if (!layout) layout = &BASIC_INFO_82;
    u8 b[512];
    // The record is clipped to the 512-byte buffer; fields beyond the clipped size come out empty
    // or zero via text_at and time_at.
    const u16 size = layout->size > sizeof b ? u16(sizeof b) : layout->size;
    const bool found = dump_read_section(dump, "basic_info", b, size);
    text_at(out->name, b, layout->name_offset, layout->name_width, size);
    text_at(out->name2, b, layout->name2_offset, layout->name2_width, size);
    text_at(out->number, b, layout->number_offset, layout->number_width, size);
    text_at(out->device, b, layout->device_offset, layout->device_width, size);
    out->install_date = time_at(b, layout->install_offset, size);
    out->setup_date = time_at(b, layout->setup_offset, size);
    out->import_dt = time_at(b, layout->import_offset, size);
    return found;
}

bool read_max_val(Dump_file dump, float* q_max) {
    u8 b[16];
    const bool found = dump_read_section(dump, "max_val", b, sizeof b);
    *q_max = get_f32(b);
    return found;
}

bool read_cycle_counts(Dump_file dump, Cycle_counts* out) {
    u8 b[4 * CYCLE_CLASSES];
    const bool found = dump_read_section(dump, "cycles", b, sizeof b);
    for (int i = 0; i < CYCLE_CLASSES; ++i) out->count[i] = get_u32(b + 4 * i);
    return found;
}

bool read_overload_counts_12(Dump_file dump, Overload_counts* out) {
    u8 b[12];
    const bool found = dump_read_section(dump, "blocks", b, sizeof b);
    for (int i = 0; i < 3; ++i) out->count[i] = get_u32(b + 4 * i);
    return found;
}

bool read_overload_counts_16(Dump_file dump, Overload_counts* out) {
    u8 b[16];
    const bool found = dump_read_section(dump, "blocks", b, sizeof b);
    // The 16-byte form keeps its three counts at 4, 8 and 12, skipping the first word; the 12-byte
    // form keeps them at 0, 4 and 8.
    for (int i = 0; i < 3; ++i) out->count[i] = get_u32(b + 4 + 4 * i);
    return found;
}

bool read_kran_optime(Dump_file dump, Kran_optime* out) {
    u8 b[16];
    const bool found = dump_read_section(dump, "kran_optime", b, sizeof b);
    out->mch = get_f32(b);
    out->q_sum = get_f32(b + 4);
    out->np = get_f32(b + 8);
    return found;
}

// Reads the 8-byte header (record size, stored count) and caps the count at the whole records that
// fit in the available bytes after it. With 1008 bytes available, 20-byte records and 60 stored,
// 1000 / 20 = 50 records. A zero record size gives 0 records. The stream is left at the first
// record.
bool read_frame_section_header(Dump_file dump, const char* name, Frame_section_header* out) {
    *out = Frame_section_header{0, 0, 0};
    u32 size = 0;
    if (!dump_find_section_sized(name, dump, &size)) return false;
    const u32 available = dump_section_available(dump, size);
    u8 head[8];
    dump_read_bytes(dump, head, 8, available);
    out->record_size = get_u32(head);
    out->stored_count = get_u32(head + 4);
    const u32 data = available > 8 ? available - 8 : 0;
    const u32 room = out->record_size ? data / out->record_size : 0;
    out->record_count = out->stored_count < room ? out->stored_count : room;
    return true;
}

// Gives 0 for a missing section, because the header is zeroed before the lookup.
u32 frame_section_count(Dump_file dump, const char* name) {
    Frame_section_header h;
    read_frame_section_header(dump, name, &h);
    return h.record_count;
}
