// Text helpers: cleaning and escaping of dump texts, number forms.

#include "kit/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

void sanitize_text_field(char* text) {
    std::size_t n = 0;
    for (; text[n]; ++n) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        if (c >= 1 && c <= 31) text[n] = '_';
    }
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
    if (n == 0) {
        text[0] = '0';
        text[1] = 0;
    }
}

bool byte_unfit_for_xml(unsigned char c) { return (c >= 1 && c <= 31) || c == 0x98; }

void xml_escape(const char* in, char* out, std::size_t room) {
    if (room == 0) return;
    std::size_t o = 0;
    for (; *in; ++in) {
        const char* rep = nullptr;
        switch (*in) {
        case '&': rep = "&amp;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        case '"': rep = "&quot;"; break;
        default: break;
        }
        const std::size_t len = rep ? std::strlen(rep) : 1;
        if (o + len >= room) break;
        if (rep) std::memcpy(out + o, rep, len);
        else out[o] = byte_unfit_for_xml(static_cast<unsigned char>(*in)) ? '_' : *in;
        o += len;
    }
    out[o] = 0;
}

void clean_dump_text(const char* in, char* out) {
    char work[CLEAN_TEXT_ROOM];
    std::size_t n = 0;
    while (in && in[n] && n + 1 < sizeof work) {
        work[n] = in[n];
        ++n;
    }
    work[n] = 0;
    sanitize_text_field(work);
    xml_escape(work, out, CLEAN_TEXT_ROOM);
}

// ---------------------------------------------------------------------------

namespace {

// Adds one to the decimal digit string d[0..n) (no point); returns true when
// a carry leaves the first digit (the string is then "000..." and a leading
// '1' is due).
bool increment_digits(char* d, int n) {
    for (int i = n - 1; i >= 0; --i) {
        if (d[i] == '9') {
            d[i] = '0';
        } else {
            ++d[i];
            return false;
        }
    }
    return true;
}

// Scientific form of a digit string d (significant digits, first not 0) with
// decimal exponent e: up to 7 significant digits, rounded half up, trailing
// zeros dropped.
void scientific(const char* digits, int count, int e, bool negative, char* out) {
    char d[16];
    int n = count < 7 ? count : 7;
    std::memcpy(d, digits, std::size_t(n));
    if (count > 7 && digits[7] >= '5') {
        if (increment_digits(d, n)) {
            d[0] = '1';
            for (int i = 1; i < n; ++i) d[i] = '0';
            ++e;
        }
    }
    while (n > 1 && d[n - 1] == '0') --n;
    char* p = out;
    if (negative) *p++ = '-';
    *p++ = d[0];
    if (n > 1) {
        *p++ = '.';
        std::memcpy(p, d + 1, std::size_t(n - 1));
        p += n - 1;
    }
    std::sprintf(p, "E%d", e);
}

} // namespace

void format_float_fixed1(double value, char* out) {
    if (std::isnan(value)) {
        std::strcpy(out, "NAN");
        return;
    }
    if (std::isinf(value)) {
        std::strcpy(out, value > 0 ? "INF" : "-INF");
        return;
    }
    const bool negative = std::signbit(value);
    // The exact decimal expansion of the value (a float's expansion ends
    // well within 160 places; enough for a sound half-up decision anyway).
    char exact[512];
    std::snprintf(exact, sizeof exact, "%.160f", std::fabs(value));
    const char* point = std::strchr(exact, '.');
    const int int_len = int(point - exact);
    const char* frac = point + 1;

    if (int_len > 7) {
        // More than 7 digits before the point.
        char digits[512];
        int n = 0;
        for (const char* p = exact; *p && n < 500; ++p)
            if (*p != '.') digits[n++] = *p;
        scientific(digits, n, int_len - 1, negative, out);
        return;
    }

    // Fixed: one decimal, or none when the integer part already takes all 7
    // significant digits; rounded half up.
    const bool whole = exact[0] != '0';
    const int decimals = (whole && int_len >= 7) ? 0 : 1;
    char d[16];
    int n = int_len;
    std::memcpy(d, exact, std::size_t(int_len));
    if (decimals) d[n++] = frac[0];
    const char next = decimals ? frac[1] : frac[0];
    bool carry = false;
    if (next >= '5') carry = increment_digits(d, n);
    char digits[20];
    int len = 0;
    if (carry) digits[len++] = '1';
    std::memcpy(digits + len, d, std::size_t(n));
    len += n;
    const int new_int_len = len - decimals > 0 ? len - decimals : 1;
    if (new_int_len > 7) {
        scientific(digits, len, new_int_len - 1, negative, out);
        return;
    }
    bool all_zero = true;
    for (int i = 0; i < len; ++i)
        if (digits[i] != '0') all_zero = false;
    char* p = out;
    if (negative && !all_zero) *p++ = '-';
    std::memcpy(p, digits, std::size_t(new_int_len));
    p += new_int_len;
    *p++ = '.';
    *p++ = decimals ? digits[len - 1] : '0';
    *p = 0;
}

namespace {

// Decimal digits of |value| (no leading zeros, at most 400) and the decimal
// exponent of the first one: value = 0.d1d2d3... x 10^exp10. Zero gives no
// digits.
int exact_digits(double value, char* digits, int* exp10) {
    char exact[512];
    std::snprintf(exact, sizeof exact, "%.160f", std::fabs(value));
    const char* point = std::strchr(exact, '.');
    const int int_len = int(point - exact);
    int n = 0;
    int e = int_len;
    bool leading = true;
    for (const char* p = exact; *p && n < 400; ++p) {
        if (*p == '.') continue;
        if (leading && *p == '0') {
            --e;
            continue;
        }
        leading = false;
        digits[n++] = *p;
    }
    *exp10 = n ? e : 0;
    return n;
}

// Rounds the digit string to its first keep digits (half up); returns the
// new count and raises exp10 when a carry adds a digit in front. keep may be
// 0 (the result is then no digit or a single '1' one place higher) or below
// (no digit).
int round_digits(char* d, int n, int keep, int* exp10) {
    if (keep < 0) return 0;
    if (n <= keep) return n;
    const bool up = d[keep] >= '5';
    n = keep;
    if (!up) return n;
    if (n == 0) {
        d[0] = '1';
        ++*exp10;
        return 1;
    }
    if (increment_digits(d, n)) {
        d[0] = '1';
        for (int i = 1; i < n; ++i) d[i] = '0';
        ++*exp10;
    }
    return n;
}

bool special_float(double value, char* out) {
    if (std::isnan(value)) {
        std::strcpy(out, "NAN");
        return true;
    }
    if (std::isinf(value)) {
        std::strcpy(out, value > 0 ? "INF" : "-INF");
        return true;
    }
    return false;
}

// Scientific text of digits d[0..n) with exponent exp10 (0.d x 10^exp10).
void scientific_text(const char* d, int n, int exp10, bool negative, char* out) {
    while (n > 1 && d[n - 1] == '0') --n;
    char* p = out;
    if (negative) *p++ = '-';
    *p++ = n ? d[0] : '0';
    if (n > 1) {
        *p++ = '.';
        std::memcpy(p, d + 1, std::size_t(n - 1));
        p += n - 1;
    }
    std::sprintf(p, "E%d", n ? exp10 - 1 : 0);
}

// Fixed text of digits d[0..n) with exponent exp10, `decimals` decimals
// (missing digits are zeros).
void fixed_text(const char* d, int n, int exp10, int decimals, bool negative, char* out) {
    char body[128];
    int o = 0;
    if (exp10 <= 0) {
        body[o++] = '0';
    } else {
        for (int i = 0; i < exp10 && o < 100; ++i) body[o++] = i < n ? d[i] : '0';
    }
    bool nonzero = false;
    for (int i = 0; i < n; ++i)
        if (d[i] != '0') nonzero = true;
    if (decimals > 0) {
        body[o++] = '.';
        for (int k = 1; k <= decimals && o < 126; ++k) {
            const int idx = exp10 + k - 1;  // position in d of decimal k
            body[o++] = (idx >= 0 && idx < n) ? d[idx] : '0';
        }
    }
    body[o] = 0;
    char* p = out;
    if (negative && nonzero) *p++ = '-';
    std::memcpy(p, body, std::size_t(o) + 1);
}

} // namespace

void format_float_fixed(double value, int precision, int digits, char* out) {
    if (special_float(value, out)) return;
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    if (digits < 0) digits = 0;
    if (digits > 18) digits = 18;
    const bool negative = std::signbit(value);
    char d[420];
    int e = 0;
    int n = exact_digits(value, d, &e);
    if (n && e > precision) {
        n = round_digits(d, n, precision, &e);
        scientific_text(d, n, e, negative, out);
        return;
    }
    // Keep at most `precision` significant digits and `digits` decimals.
    int keep = precision;
    if (e + digits < keep) keep = e + digits;
    if (n) n = round_digits(d, n, keep, &e);
    if (n && e > precision) {
        scientific_text(d, n, e, negative, out);
        return;
    }
    fixed_text(d, n, e, digits, negative, out);
}

void format_float_general15(double value, char* out) {
    if (special_float(value, out)) return;
    const bool negative = std::signbit(value);
    char d[420];
    int e = 0;
    int n = exact_digits(value, d, &e);
    if (n == 0) {
        std::strcpy(out, "0");
        return;
    }
    n = round_digits(d, n, 15, &e);
    while (n > 1 && d[n - 1] == '0') --n;
    if (e > 15 || e < -4) {
        scientific_text(d, n, e, negative, out);
        return;
    }
    const int decimals = n - e > 0 ? n - e : 0;
    fixed_text(d, n, e, decimals, negative, out);
}

int format_int(char* out, long long value) {
    char tmp[24];
    int n = 0;
    unsigned long long v = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                     : static_cast<unsigned long long>(value);
    do {
        tmp[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    int o = 0;
    if (value < 0) out[o++] = '-';
    while (n) out[o++] = tmp[--n];
    out[o] = 0;
    return o;
}

int format_fixed2(char* out, double value, int width) {
    if (width < 0) width = 0;
    if (width > 24) width = 24;
    const double y = value * 100.0;
    if (!std::isfinite(value) || std::fabs(y) >= 9.0e15 || std::fma(value, 100.0, -y) != 0.0) {
        char wide[400];
        std::snprintf(wide, sizeof wide, "%*.2f", width, value);
        std::size_t n = std::strlen(wide);
        if (n > FRAME_VALUE_ROOM - 1) n = FRAME_VALUE_ROOM - 1;
        std::memcpy(out, wide, n);
        out[n] = 0;
        return int(n);
    }
    // y is exact, so rounding it to an integer (ties to even, as the
    // formatted output rounds exact ties) gives the same digits as printf.
    long long r = std::llrint(y);
    if (r < 0) r = -r;
    char body[32];
    int n = 0;
    if (std::signbit(value)) body[n++] = '-';
    n += format_int(body + n, r / 100);
    body[n++] = '.';
    body[n++] = char('0' + (r % 100) / 10);
    body[n++] = char('0' + r % 10);
    int o = 0;
    while (o < width - n) out[o++] = ' ';
    std::memcpy(out + o, body, std::size_t(n));
    o += n;
    out[o] = 0;
    return o;
}

void pad_to_width(char* text, u8 width, std::size_t room) {
    std::size_t n = std::strlen(text);
    while (n < width && n + 1 < room) text[n++] = ' ';
    text[n] = 0;
}
