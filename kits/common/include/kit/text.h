// Text helpers of the kit layer: cleaning of dump texts, XML escaping, and
// the number forms of the output documents.
#pragma once

#include <cstddef>

#include "kit/types.h"

enum { CLEAN_TEXT_ROOM = 256 };

// In place: bytes 1..31 become '_', trailing blanks are removed, an empty
// text becomes "0".
void sanitize_text_field(char* text);
// A byte that cannot stand in the windows-1251 documents: a control byte
// (1..31) or 0x98, which has no character in windows-1251.
bool byte_unfit_for_xml(unsigned char c);
// A text for the documents: & < > " as entities, every byte unfit for XML
// as '_'. Every dump text goes through here on its way into an XML or XSL
// file. out has room bytes; the result is cut at a whole entity when it
// does not fit.
void xml_escape(const char* in, char* out, std::size_t room);
// A dump text for an XML attribute: copied (bounded), sanitized, escaped
// (so a byte unfit for XML becomes '_' as well).
// out has CLEAN_TEXT_ROOM bytes.
void clean_dump_text(const char* in, char* out);

// The class library's fixed format with precision 7 and 1 digit: one
// decimal, rounded half away from zero; more than 7 digits before the point
// switch to the scientific form "4.294967E8" (up to 7 significant digits,
// trailing zeros dropped); NaN and infinities as "NAN", "INF", "-INF".
// out has at least 32 bytes.
void format_float_fixed1(double value, char* out);

// The class library's fixed format in general: the value rounded to at most
// `precision` significant digits and `digits` decimals (half away from
// zero), written with exactly `digits` decimals; more than `precision` digits
// before the point switch to the scientific form (up to `precision`
// significant digits, trailing zeros dropped, "1.235E5"). NaN and infinities
// as "NAN", "INF", "-INF". precision 1..18, digits 0..18; out has at least 64
// bytes. format_float_fixed(v, 7, 1, out) equals format_float_fixed1.
void format_float_fixed(double value, int precision, int digits, char* out);
// The class library's general float text with 15 significant digits: rounded
// to 15 significant digits, trailing zeros and a bare point dropped; fixed
// notation when there are at most 15 digits before the point and the
// magnitude is at least 0.00001, else scientific ("1.5E-6", "1E20").
// out has at least 64 bytes.
void format_float_general15(double value, char* out);

// Same bytes as snprintf "%*.2f" (width, two decimals), faster for values
// whose hundredfold is exact in a double. out has FRAME_VALUE_ROOM bytes; a
// longer text (only values beyond 1e46) is cut to that room. Returns the length.
int format_fixed2(char* out, double value, int width);
// Same bytes as "%d"; returns the length.
int format_int(char* out, long long value);

// Appends blanks until text is width characters long (room = buffer size).
void pad_to_width(char* text, u8 width, std::size_t room);
