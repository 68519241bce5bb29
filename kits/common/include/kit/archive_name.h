// The archive name proposed to the host:
// "<name> №<number> yyyy.mm.dd hh-mm.qvd".
#pragma once

#include "kit/dump.h"

// Longest name the builders write, terminator included. Texts are bounded
// by their fields (at most 63 bytes each), so this always suffices.
enum { ARCHIVE_NAME_ROOM = 256 };

typedef void (*Archive_name_builder)(char* out, const char* name, const char* number, const Time_fields* t);

// Name and number cleaned like the root.xml texts (control bytes -> '_',
// trailing blanks removed, "0" when empty); then \ / ? * : < > " | become '_'.
void build_archive_name(char* out, const char* name, const char* number, const Time_fields* t);
// The same with only \ / ? * : replaced.
void build_archive_name_narrow(char* out, const char* name, const char* number, const Time_fields* t);
// Older form: trailing blanks cut only (no control-byte cleaning, no "0"),
// \ / ? * : replaced.
void build_archive_name_trimmed(char* out, const char* name, const char* number, const Time_fields* t);
