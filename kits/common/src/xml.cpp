// Streaming XML writer with its own output buffer.

#include "kit/xml.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Sends whatever is buffered to the file and empties the buffer. put calls it when a piece does
// not fit, and closing the root element calls it before the file is closed.
void flush(Xml_writer* w) {
    if (w->used) kit_file_write(&w->file, w->buffer, w->used);
    w->used = 0;
}

// A piece that fits in the room left is copied into the buffer. Otherwise the buffer is flushed
// first, and a piece longer than the whole buffer then goes straight to the file without being
// copied.
void put(Xml_writer* w, const char* s, std::size_t n) {
    if (n > XML_BUFFER_SIZE - w->used) {
        flush(w);
        if (n > XML_BUFFER_SIZE) {
            kit_file_write(&w->file, s, n);
            return;
        }
    }
    std::memcpy(w->buffer + w->used, s, n);
    w->used += u32(n);
}

inline void put(Xml_writer* w, const char* s) { put(w, s, std::strlen(s)); }

// Indentation is one tab per level, taken from a fixed run of 32 tabs; for depth 40 it writes 32
// tabs and then 8.
void put_tabs(Xml_writer* w, u8 n) {
    static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    while (n > 32) {
        put(w, tabs, 32);
        n = u8(n - 32);
    }
    put(w, tabs, n);
}

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

} // namespace

// The returned writer owns the open file and frees itself when its root element is closed or
// xml_finish runs. The declaration is buffered before any element.
Xml_writer* xml_create(const char* path) {
    if (!path) return nullptr;
    Xml_writer* w = static_cast<Xml_writer*>(std::malloc(sizeof(Xml_writer)));
    if (!w) {
        kit_output_fail(path, ENOMEM);
        return nullptr;
    }
    if (!kit_file_open(&w->file, path)) {
        std::free(w);
        return nullptr;
    }
    w->open_count = 0;
    w->used = 0;
    put(w, kDeclaration, sizeof kDeclaration - 1);
    return w;
}

void xml_write_indent(Xml_writer* w, u8 n) { put_tabs(w, n); }

// Returns false when the writer is null or XML_MAX_DEPTH elements are already open. A name longer
// than XML_NAME_ROOM - 1 bytes is cut, and the closing tag repeats the cut name, so open and close
// still match.
bool xml_open_element(Xml_writer* w, const char* name) {
    if (!w || w->open_count >= XML_MAX_DEPTH) return false;
    Xml_element* e = &w->elements[w->open_count];
    std::size_t len = std::strlen(name);
    if (len >= XML_NAME_ROOM) len = XML_NAME_ROOM - 1;
    std::memcpy(e->name, name, len);
    e->name[len] = 0;
    e->has_attributes = e->has_text = e->has_children = 0;
    // The parent's start tag stays unterminated until its first child, so attributes can still be
    // added to it; the first child ends it with '>' and a line break.
    if (w->open_count > 0) {
        Xml_element* parent = &w->elements[w->open_count - 1];
        e->depth = u8(parent->depth + 1);
        if (!parent->has_children) put(w, ">\r\n", 3);
        parent->has_children = 1;
    } else {
        e->depth = 0;
    }
    ++w->open_count;
    put_tabs(w, e->depth);
    put(w, "<", 1);
    put(w, e->name, len);
    return true;
}

bool xml_add_attribute(Xml_writer* w, const char* name, const char* value) {
    // Lands on the innermost open element; with nothing open the call does nothing and still
    // returns true.
    if (!w || w->open_count == 0) return true;
    put(w, " ", 1);
    put(w, name);
    put(w, "=\"", 2);
    put(w, value);
    put(w, "\"", 1);
    w->elements[w->open_count - 1].has_attributes = 1;
    return true;
}

bool xml_add_text(Xml_writer* w, const char* text) {
    if (!w || w->open_count == 0) return true;
    put(w, ">", 1);
    put(w, text);
    w->elements[w->open_count - 1].has_text = 1;
    return true;
}

// Elements with children get their closing tag on its own indented line, elements with only text
// close on the same line, and empty ones become self-closing. Closing the root also flushes,
// closes the file and frees the writer, so w must not be used afterwards.
bool xml_close_element(Xml_writer* w) {
    if (!w || w->open_count == 0) return true;
    Xml_element* e = &w->elements[w->open_count - 1];
    if (e->has_children || e->has_text) {
        if (e->has_children) put_tabs(w, e->depth);
        put(w, "</", 2);
        put(w, e->name);
        put(w, ">\r\n", 3);
    } else {
        put(w, "/>\r\n", 4);
    }
    --w->open_count;
    if (w->open_count == 0) {
        flush(w);
        kit_file_close(&w->file);
        std::free(w);
    }
    return true;
}

void xml_finish(Xml_writer* w) {
    if (!w) return;
    while (true) {
        // Whether this is the last element is taken before closing it, because closing the root
        // frees w and the loop must stop without reading it again.
        const bool last = w->open_count <= 1;
        if (w->open_count == 0) {
            // Nothing was opened: still close the file and free the writer.
            flush(w);
            kit_file_close(&w->file);
            std::free(w);
            return;
        }
        xml_close_element(w);
        if (last) return;
    }
}

// Writes one complete child of the form <name val="val">text</name>; nothing is written if the
// element cannot be opened.
void xml_write_val_item(Xml_writer* w, const char* name, const char* val, const char* text) {
    if (!xml_open_element(w, name)) return;
    xml_add_attribute(w, "val", val);
    xml_add_text(w, text);
    xml_close_element(w);
}
