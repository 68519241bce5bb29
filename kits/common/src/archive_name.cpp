// The proposed archive name.

#include "kit/archive_name.h"

#include <cstdio>
#include <cstring>

#include "kit/cp1251.h"
#include "kit/text.h"

namespace {

// Copies at most room - 1 bytes and always terminates, so room must be at least 1; a null input
// gives an empty text.
void bounded_copy(char* out, std::size_t room, const char* in) {
    std::size_t n = 0;
    while (in && in[n] && n + 1 < room) {
        out[n] = in[n];
        ++n;
    }
    out[n] = 0;
}

void trim_trailing_blanks(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}

// Builds "<name> №<number> <year>.<month>.<day> <hour>-<minute>.qvd" within ARCHIVE_NAME_ROOM,
// then turns every byte found in replaced into '_'. Name "KS", number "12", year 23, 5/7 at 9:04
// gives "KS №12 2023.05.07 09-04.qvd". A null t gives "2000.00.00 00-00".
void compose(char* out, const char* name, const char* number, const Time_fields* t, const char* replaced) {
    const Time_fields z = {0, 0, 0, 0, 0, 0};
    if (!t) t = &z;
    std::snprintf(out, ARCHIVE_NAME_ROOM, "%s %s%s %4d.%02d.%02d %02d-%02d.qvd", name, CP1251("№"), number,
                  t->year + 2000, t->month, t->day, t->hour, t->minute);
    for (char* p = out; *p; ++p)
        if (std::strchr(replaced, *p)) *p = '_';
}

// Each part is cut to 63 bytes and then sanitized: control bytes become '_', trailing blanks go,
// and an empty part becomes "0".
void build_cleaned(char* out, const char* name, const char* number, const Time_fields* t, const char* replaced) {
    char n1[CLEAN_TEXT_ROOM], n2[CLEAN_TEXT_ROOM];
    bounded_copy(n1, 64, name);
    bounded_copy(n2, 64, number);
    sanitize_text_field(n1);
    sanitize_text_field(n2);
    compose(out, n1, n2, t, replaced);
}

} // namespace

void build_archive_name(char* out, const char* name, const char* number, const Time_fields* t) {
    build_cleaned(out, name, number, t, "\\/?*:<>\"|");
}

void build_archive_name_narrow(char* out, const char* name, const char* number, const Time_fields* t) {
    build_cleaned(out, name, number, t, "\\/?*:");
}

// Unlike the other two builders, the parts are only trimmed of trailing blanks, so control bytes
// stay and an empty part stays empty.
void build_archive_name_trimmed(char* out, const char* name, const char* number, const Time_fields* t) {
    char n1[CLEAN_TEXT_ROOM], n2[CLEAN_TEXT_ROOM];
    bounded_copy(n1, 64, name);
    bounded_copy(n2, 64, number);
    trim_trailing_blanks(n1);
    trim_trailing_blanks(n2);
    compose(out, n1, n2, t, "\\/?*:");
}
