// Basic types and function types shared by the kit layer and device code.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::uint8_t u8;
typedef std::uint16_t u16;
typedef std::uint32_t u32;
typedef std::int32_t i32;

// Path buffers of the library state (terminator included).
enum { KIT_PATH_SIZE = 1024 };
// A frame record is read into a buffer of this size; bytes past the
// record's size are zero.
enum { FRAME_RECORD_BUFFER = 1024 };
// Room of a frame value text (50 characters and the terminator), of an
// attribute name, and of a template file name.
enum { FRAME_VALUE_ROOM = 51, FRAME_ATTR_NAME_ROOM = 256, TEMPLATE_NAME_ROOM = 256 };

// Text of parameter n (counted from 1) of one raw frame record; an empty
// text when n is 0 or past the kit's last parameter. out has FRAME_VALUE_ROOM
// bytes. The record points to FRAME_RECORD_BUFFER bytes.
typedef int (*Frame_value_fn)(char* out, u8 n, const u8* record);

// The n-th extra attribute of a frame (value room FRAME_VALUE_ROOM, name room
// FRAME_ATTR_NAME_ROOM); an empty value ends the list.
typedef void (*Frame_attr_fn)(char* value_out, char* name_out, u8 n, const u8* record);

// Writes one fixed text file dir + its name and copies the bare file name
// into name_out (TEMPLATE_NAME_ROOM bytes).
typedef int (*Template_writer)(const char* dir, char* name_out);
