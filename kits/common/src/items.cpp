// event.txt, bios_log.txt and fram.bin.

#include "kit/items.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "kit/cp1251.h"
#include "kit/output.h"
#include "kit/text.h"

namespace {

// Caption padded with blanks to 20 characters, then the value, then CR LF.
void caption_line(Kit_file* f, const char* caption, const char* value) {
    // The caption is copied into a 256-byte line, so a caption longer than 255 bytes is cut.
    char line[256];
    std::snprintf(line, sizeof line, "%s", caption);
    // Blanks are only appended, so a caption of 20 or more characters is left as is and the value
    // follows it directly. For example, "BIOS:" gets 15 blanks.
    pad_to_width(line, 20, sizeof line);
    kit_file_puts(f, line);
    kit_file_puts(f, value);
    kit_file_puts(f, "\r\n");
}

// Record count bounded by the bytes the section holds after its head.
u32 bounded_count(u32 count, u32 record_size, u32 available, u32 head) {
    // A zero record size would divide by zero, so it yields no records, as does a section no
    // larger than its head. Example: count 10, record_size 16, available 100, head 4 gives room
    // 96/16 = 6, so 6 records.
    if (record_size == 0 || available <= head) return 0;
    const u32 room = (available - head) / record_size;
    return count < room ? count : room;
}

} // namespace

void write_event_txt(Dump_file dump, const char* prefix) {
    u32 size = 0;
    if (!dump_find_section_sized("event", dump, &size)) return;
    const u32 available = dump_section_available(dump, size);
    u8 head[4];
    // Head layout: byte 0 is the record size and bytes 2..3 are the record count.
    dump_read_bytes(dump, head, 4, available);
    const u32 record_size = head[0];
    const u32 count = bounded_count(get_u16(head + 2), record_size, available, 4);
    // The first record starts right after the head. If ftello fails it returns -1, and the loop
    // condition then writes no records.
    const off_t first = ftello(dump);

    Kit_file out;
    Kit_file* f = &out;
    if (!kit_file_open_in(f, prefix, "event.txt")) return;
    kit_file_puts(f, CP1251("Перечень событий:"));
    kit_file_puts(f, "\r\n\r\n");
    for (u32 i = 0; i < count && first >= 0; ++i) {
        u8 rec[256];
        // Records are visited from the last one back. With count 3, the offsets are first+2r,
        // first+r, then first.
        if (fseeko(dump, first + off_t(count - 1 - i) * record_size, SEEK_SET) != 0) break;
        // The record size comes from one byte, so it is at most 255 and fits rec.
        dump_read_bytes(dump, rec, sizeof rec, record_size);
        const Time_fields t = get_time_fields(rec);
        const u16 code = get_u16(rec + 6);
        // The text runs from byte 8 to the record's last byte, which counts as 0.
        char text[256];
        // Example: with a 40-byte record the width is 31, covering bytes 8..38. Records of 9 bytes
        // or fewer get an empty text.
        const u32 width = record_size > 9 ? record_size - 9 : 0;
        copy_text_field(text, rec + 8, width);
        // Records whose time fields are out of range are skipped. The year is kept as an offset
        // from 2000.
        if (t.year > 100 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 ||
            t.minute > 59 || t.second > 59)
            continue;
        kit_file_printf(f, "%02d.%02d.%04d %02d:%02d:%02d   %d ", t.day, t.month, t.year + 2000, t.hour, t.minute,
                        t.second, code);
        kit_file_puts(f, text);
        kit_file_puts(f, "\r\n");
    }
    kit_file_close(f);
}

// Head layout: an 18-byte platform name, the platform version at 18, the BIOS version at 20, the
// record size at 22 and a one-byte record count at 24.
void write_bios_log_txt(Dump_file dump, const char* prefix) {
    u32 size = 0;
    if (!dump_find_section_sized("bios_log", dump, &size)) return;
    const u32 available = dump_section_available(dump, size);
    u8 head[26];
    dump_read_bytes(dump, head, sizeof head, available);
    char platform[32];
    copy_text_field(platform, head, 18);
    const u16 platform_ver = get_u16(head + 18);
    const u16 bios_ver = get_u16(head + 20);
    const u32 record_size = get_u16(head + 22);
    const u32 count = bounded_count(head[24], record_size, available, 26);

    Kit_file out;
    Kit_file* f = &out;
    if (!kit_file_open_in(f, prefix, "bios_log.txt")) return;
    char value[64];
    kit_file_puts(f, CP1251("Платформа:"));
    kit_file_puts(f, "\r\n");
    char caption[64];
    std::snprintf(caption, sizeof caption, "%s:", platform);
    // The high byte is printed before the low byte, so 0x0203 prints as "v.02.03".
    std::snprintf(value, sizeof value, "v.%02d.%02d", platform_ver >> 8, platform_ver & 0xFF);
    caption_line(f, caption, value);
    std::snprintf(value, sizeof value, "v.%02d.%02d", bios_ver >> 8, bios_ver & 0xFF);
    caption_line(f, "BIOS:", value);
    kit_file_puts(f, "\r\n");
    kit_file_puts(f, CP1251("История программ:"));
    kit_file_puts(f, "\r\n");

    // Only the first 52 bytes of a record are parsed. For larger records, the rest is skipped by
    // the seek below so the next read starts on the next record.
    const u32 used = record_size < 52 ? record_size : 52;
    for (u32 i = 0; i < count; ++i) {
        u8 rec[52];
        dump_read_bytes(dump, rec, sizeof rec, used);
        if (record_size > used && fseeko(dump, off_t(record_size - used), SEEK_CUR) != 0) break;
        // The seek has already run, so a record that fails this check is skipped without losing
        // the position of the next one.
        if (rec[10] < 'A' || rec[10] > 'Z' || rec[13] != ' ' || rec[16] != ' ' || rec[21] != 0) continue;
        char system[32], build[16];
        copy_text_field(system, rec + 22, 30);
        copy_text_field(build, rec + 10, 12);
        std::snprintf(value, sizeof value, "%d", rec[0]);
        caption_line(f, CP1251("Индекс:"), value);
        // Bytes 7, 6 and 5 hold day, month and year offset; bytes 4 and 3 hold hour and minute.
        std::snprintf(value, sizeof value, "%02d.%02d.%d %02d:%02d", rec[7], rec[6], rec[5] + 2000, rec[4], rec[3]);
        caption_line(f, CP1251("Дата установки:"), value);
        caption_line(f, CP1251("Система:"), system);
        const u16 version = get_u16(rec + 8);
        std::snprintf(value, sizeof value, "v.%02d.%02d", version >> 8, version & 0xFF);
        caption_line(f, CP1251("Версия программы:"), value);
        caption_line(f, CP1251("Дата программы:"), build);
        kit_file_puts(f, "\r\n");
    }
    kit_file_close(f);
}

void write_fram_bin(Dump_file dump, const char* prefix) {
    u32 size = 0;
    // Sections of 3 bytes or fewer cannot hold the 4-byte length, so no file is made.
    if (!dump_find_section_sized("fram", dump, &size) || size <= 3) return;
    const u32 available = dump_section_available(dump, size);
    u8 head[4];
    dump_read_bytes(dump, head, 4, available);
    const u32 length = get_u32(head);
    // The stored length is clamped to the section and then to the bytes actually held. Example:
    // size 100, length 500, available 60 gives min(500, 96) = 96, then 56.
    u32 n = length < size - 4 ? length : size - 4;
    const u32 held = available > 4 ? available - 4 : 0;
    if (n > held) n = held;
    if (n == 0) return;
    Kit_file out;
    if (!kit_file_open_in(&out, prefix, "fram.bin")) return;
    // Static, so the 64 KiB buffer lives outside the stack and is shared by every call.
    static u8 chunk[1 << 16];
    while (n > 0) {
        const u32 want = n < sizeof chunk ? n : u32(sizeof chunk);
        const std::size_t got = std::fread(chunk, 1, want, dump);
        // A short or failed read ends the copy; the file keeps what was read so far.
        if (got == 0) break;
        kit_file_write(&out, chunk, got);
        n -= u32(got);
    }
    kit_file_close(&out);
}
