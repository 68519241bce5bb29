// Streaming XML writer: the declaration line, one start tag per line
// indented by one TAB per depth, attributes in call order, text on the same
// line as its element; CR LF line breaks. Nothing is escaped: fixed texts are
// stored escaped, dump texts are cleaned and escaped by their callers
// (clean_dump_text).
#pragma once

#include "kit/output.h"
#include "kit/types.h"

enum { XML_NAME_ROOM = 256, XML_MAX_DEPTH = 32, XML_BUFFER_SIZE = 1 << 16 };

struct Xml_element {
    char name[XML_NAME_ROOM];
    u8 depth;
    u8 has_attributes;
    u8 has_text;
    u8 has_children;
};

struct Xml_writer {
    Kit_file file;                          // a failed write is recorded (kit/output.h)
    int open_count;                         // elements open; the innermost is elements[open_count - 1]
    Xml_element elements[XML_MAX_DEPTH];
    u32 used;                               // bytes waiting in buffer
    char buffer[XML_BUFFER_SIZE];
};

// Creates (truncates) the file and writes the declaration. Null when the
// file cannot be created or memory runs out (both recorded).
Xml_writer* xml_create(const char* path);
// Opens a child of the current element (or the root). False when the depth
// limit is reached; nothing is written then.
bool xml_open_element(Xml_writer* w, const char* name);
bool xml_add_attribute(Xml_writer* w, const char* name, const char* value);
bool xml_add_text(Xml_writer* w, const char* text);
// Closes the current element; closing the root flushes and closes the file
// and frees the writer.
bool xml_close_element(Xml_writer* w);
// Closes every open element (and so the file, and frees the writer).
void xml_finish(Xml_writer* w);
void xml_write_indent(Xml_writer* w, u8 n);

// One element with attribute val and a text, written on one line.
void xml_write_val_item(Xml_writer* w, const char* name, const char* val, const char* text);
