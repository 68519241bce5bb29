// data.xml, the long-term document, and its element writers.

#include "kit/data_xml.h"

#include <cmath>
#include <cstdio>

#include "kit/cp1251.h"
#include "kit/kit.h"
#include "kit/text.h"

namespace {

// The value goes through int_to_text into a 16-byte buffer; the caption becomes the element's
// text.
void write_int_item(Xml_writer* w, const char* name, int value, const char* caption) {
    char val[16];
    int_to_text(value, val);
    xml_write_val_item(w, name, val, caption);
}

void write_float_item(Xml_writer* w, const char* name, float value, const char* caption) {
    char val[64];
    format_float_fixed1(value, val);
    xml_write_val_item(w, name, val, caption);
}

// Sums in u32, so a total above 4294967295 wraps.
u32 sum(const u32* counts, int n) {
    u32 s = 0;
    for (int i = 0; i < n; ++i) s += counts[i];
    return s;
}

// Leaves the element open for its item rows; the caller closes it. Attribute texts go out
// unescaped, so these fixed ones must hold no '&', '<' or '>'.
void open_chart_table(Xml_writer* w, const char* name, const char* title, const char* ylabel) {
    xml_open_element(w, name);
    xml_add_attribute(w, "Title", title);
    xml_add_attribute(w, "View", "chart");
    xml_add_attribute(w, "Xlabel", CP1251("степень нагрузки, %"));
    xml_add_attribute(w, "Ylabel", ylabel);
}

void write_overload_rows(Xml_writer* w, const Overload_counts* counts) {
    // Stored with &gt; already escaped, since the XML writer escapes nothing.
    static const char* const captions[3] = {"(100%;110%]", "(110%;125%]", "&gt;125%"};
    static const char* const names[3] = {"B1", "B2", "B3"};
    for (int i = 0; i < 3; ++i) write_int_item(w, names[i], int(counts->count[i]), captions[i]);
}

} // namespace

void data_write_c_sum(Xml_writer* w, const u32* counts, int n) {
    write_int_item(w, "c_sum", int(sum(counts, n)), CP1251("Общее количество рабочих циклов"));
}

void data_write_b_sum(Xml_writer* w, const u32* counts, int n) {
    write_int_item(w, "b_sum", int(sum(counts, n)), CP1251("Количество рабочих циклов с перегрузкой"));
}

// Writes the same element b_sum as data_write_b_sum; only the caption differs.
void data_write_b_sum_trips(Xml_writer* w, const u32* counts, int n) {
    write_int_item(w, "b_sum", int(sum(counts, n)), CP1251("Количество срабатываний ПБ"));
}

void data_write_mch(Xml_writer* w, float v) { write_float_item(w, "Mch", v, CP1251("Моточасы")); }

void data_write_np(Xml_writer* w, float v) { write_float_item(w, "Np", v, CP1251("Характеристическое число")); }

void data_write_q_sum(Xml_writer* w, float v) {
    write_float_item(w, "q_sum", v, CP1251("Суммарная приведённая масса поднятых грузов"));
}

void data_write_tpchr_size(Xml_writer* w, int n) { write_int_item(w, "TPCHR", n, CP1251("Размер ТПЧР")); }

void data_write_tp_size(Xml_writer* w, int n) { write_int_item(w, "TP", n, CP1251("Размер ТП")); }

void data_write_load_classes(Xml_writer* w, const Cycle_counts* counts) {
    data_write_load_classes_named(w, counts, "LDtable");
}

// Writes C1, C2 and so on, one item per cycle class, each with its count and class caption, under
// the given element name.
void data_write_load_classes_named(Xml_writer* w, const Cycle_counts* counts, const char* element) {
    static const char* const captions[CYCLE_CLASSES] = {
        "(5;15)", "[15;25)", "[25;35)", "[35;45)", "[45;55)", "[55;65)", "[65;75)",
        "[75;85)", "[85;95)", "[95;105)", "[105;115)", "[115;125]", "&gt;125%"};
    open_chart_table(w, element, CP1251("Распределение рабочих циклов"), CP1251("кол-во циклов"));
    for (int i = 0; i < CYCLE_CLASSES; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "C%d", i + 1);
        write_int_item(w, name, int(counts->count[i]), captions[i]);
    }
    xml_close_element(w);
}

void data_write_overload_classes(Xml_writer* w, const Overload_counts* counts) {
    open_chart_table(w, "LDtable1", CP1251("Циклы с перегрузкой"), CP1251("кол-во циклов"));
    write_overload_rows(w, counts);
    xml_close_element(w);
}

void data_write_overload_classes_trips(Xml_writer* w, const Overload_counts* counts) {
    open_chart_table(w, "LDtable1", CP1251("Количество срабатываний ПБ"), CP1251("кол-во срабатываний"));
    write_overload_rows(w, counts);
    xml_close_element(w);
}

// A NaN or exactly the value 4294975 reads as 0; any other value, such as 12.5, passes unchanged.
// data_q_sum_value does the same with 429496736.
float data_np_value(float np) { return (std::isnan(np) || np == 4294975.0f) ? 0.0f : np; }

float data_q_sum_value(float q_sum) { return (std::isnan(q_sum) || q_sum == 429496736.0f) ? 0.0f : q_sum; }

// Opens Data, TableList and LLItable and leaves all three open. The caller writes the LLItable
// items and closes LLItable and TableList, and then xml_finish closes Data. Returns null when the
// output path does not fit or the file cannot be created.
Xml_writer* data_xml_open() {
    char path[KIT_PATH_SIZE + 256];
    if (!kit_output_path(path, sizeof path, "data.xml")) return nullptr;
    Xml_writer* w = xml_create(path);
    if (!w) return nullptr;
    xml_open_element(w, "Data");
    xml_open_element(w, "TableList");
    xml_open_element(w, "LLItable");
    xml_add_attribute(w, "Title", CP1251("Долговрем. информ."));
    return w;
}

// Each list is written only when the kit has a value function for it: tpchr frames by
// write_data_file_list and tp frames by write_rst_file_list, both under the output prefix.
void data_write_frame_lists(Xml_writer* w, Dump_file dump, const Kit_definition* kit) {
    const char* prefix = kit_state.output_prefix;
    if (kit->tpchr.value_fn)
        write_data_file_list(w, dump, prefix, kit->tpchr.value_fn, kit->tpchr.attr_fn, kit->tpchr.time_fn);
    if (kit->tp.value_fn) write_rst_file_list(w, dump, prefix, kit->tp.value_fn, kit->tp.attr_fn, kit->tp.time_fn);
}

namespace {

// STANDARD writes the overload items only when read_overload_counts_12 reports them. BLOCKS_ALWAYS
// writes them in any case. TRIP_COUNT reads with read_overload_counts_16, uses the trip captions
// and writes Np and q_sum unfiltered.
enum Data_form { DATA_STANDARD, DATA_BLOCKS_ALWAYS, DATA_TRIP_COUNT };

void write_data_xml_form(const Kit_definition* kit, Data_form form) {
    Dump_file dump = kit_open_dump();
    Cycle_counts cycles;
    Overload_counts blocks;
    Kran_optime optime;
    read_cycle_counts(dump, &cycles);
    // All reads are done before data.xml is created; when it cannot be created, the dump is closed
    // and nothing is written.
    const bool has_blocks = form == DATA_TRIP_COUNT ? read_overload_counts_16(dump, &blocks)
                                                    : read_overload_counts_12(dump, &blocks);
    read_kran_optime(dump, &optime);
    const u32 tpchr_count = frame_section_count(dump, "tpchr");
    const u32 tp_count = frame_section_count(dump, "tp");

    Xml_writer* w = data_xml_open();
    if (!w) {
        dump_close(dump);
        return;
    }
    data_write_c_sum(w, cycles.count, CYCLE_CLASSES);
    // Computed once, so that b_sum and LDtable1 are either both written or both left out.
    const bool with_blocks = form != DATA_STANDARD || has_blocks;
    if (with_blocks) {
        if (form == DATA_TRIP_COUNT) data_write_b_sum_trips(w, blocks.count, 3);
        else data_write_b_sum(w, blocks.count, 3);
    }
    data_write_mch(w, optime.mch);
    if (form == DATA_TRIP_COUNT) {
        data_write_np(w, optime.np);
        data_write_q_sum(w, optime.q_sum);
    } else {
        data_write_np(w, data_np_value(optime.np));
        data_write_q_sum(w, data_q_sum_value(optime.q_sum));
    }
    data_write_tpchr_size(w, int(tpchr_count));
    data_write_tp_size(w, int(tp_count));
    // LLItable must be closed before the chart tables, which are its siblings inside TableList.
    xml_close_element(w);  // LLItable
    data_write_load_classes(w, &cycles);
    if (with_blocks) {
        if (form == DATA_TRIP_COUNT) data_write_overload_classes_trips(w, &blocks);
        else data_write_overload_classes(w, &blocks);
    }
    xml_close_element(w);  // TableList
    // With no dump, the frame lists are skipped, but data.xml is still finished.
    if (dump) data_write_frame_lists(w, dump, kit);
    xml_finish(w);
    dump_close(dump);
}

} // namespace

void write_data_xml_standard(const Kit_definition* kit) { write_data_xml_form(kit, DATA_STANDARD); }
void write_data_xml_blocks_always(const Kit_definition* kit) { write_data_xml_form(kit, DATA_BLOCKS_ALWAYS); }
void write_data_xml_trip_count(const Kit_definition* kit) { write_data_xml_form(kit, DATA_TRIP_COUNT); }
