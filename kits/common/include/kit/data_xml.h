// data.xml, the long-term document, with its element writers (shared by
// every kit family). Writing it also writes every frame series file.
#pragma once

#include "kit/dump.h"
#include "kit/xml.h"

struct Kit_definition;

void data_write_c_sum(Xml_writer* w, const u32* counts, int n);
void data_write_b_sum(Xml_writer* w, const u32* counts, int n);
void data_write_b_sum_trips(Xml_writer* w, const u32* counts, int n);   // "Количество срабатываний ПБ"
void data_write_mch(Xml_writer* w, float v);
void data_write_np(Xml_writer* w, float v);
void data_write_q_sum(Xml_writer* w, float v);
void data_write_tpchr_size(Xml_writer* w, int n);
void data_write_tp_size(Xml_writer* w, int n);
// LDtable with C1..C13 and LDtable1 with B1..B3 (open, fill, close).
void data_write_load_classes(Xml_writer* w, const Cycle_counts* counts);
// The C1..C13 chart under another element name (e.g. "LDtable1").
void data_write_load_classes_named(Xml_writer* w, const Cycle_counts* counts, const char* element);
void data_write_overload_classes(Xml_writer* w, const Overload_counts* counts);
void data_write_overload_classes_trips(Xml_writer* w, const Overload_counts* counts);

// The no-value patterns of Np (4294975.0) and q_sum (429496736.0), and NaN,
// give 0.
float data_np_value(float np);
float data_q_sum_value(float q_sum);

// Creates prefix + "data.xml" and opens Data, TableList and LLItable with
// its Title (for long-term documents of every form); null when the file
// cannot be created.
Xml_writer* data_xml_open();

// The frame series of a kit: DataFileList of "tpchr" then RstFileList of
// "tp", with the kit's value, attribute and time functions.
void data_write_frame_lists(Xml_writer* w, Dump_file dump, const Kit_definition* kit);

// The three forms (kit writers for Kit_definition::write_data_xml):
// standard: "blocks" optional (12 bytes), b_sum and LDtable1 only when present;
// blocks-always: "blocks" optional, b_sum and LDtable1 always;
// trip-count: "blocks" 16 bytes, trip captions, Mch/Np/q_sum as stored.
void write_data_xml_standard(const Kit_definition* kit);
void write_data_xml_blocks_always(const Kit_definition* kit);
void write_data_xml_trip_count(const Kit_definition* kit);
