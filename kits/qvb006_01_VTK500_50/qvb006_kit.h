// Conversion pieces of the bridge and gantry crane kits qvb006_01_VTK500_50
// (two winches) and qvb006_02_VTK500_50 (three winches): the device records
// "basic_info" (88 bytes), "param_val" (56) and "kran_life" (208), the
// long-term document, root.xml with the crane's commissioning date, and the
// report templates of their own with the two template tables.
#pragma once

#include "kit/dump.h"
#include "kit/xml.h"

struct Kit_definition;

// "basic_info", 88 bytes: name 0/32, number 32/16, device_date 48,
// device number 54/16, install 70, setup 76, import 82.
enum { BASIC_INFO_88_SIZE = 88 };
extern const Basic_info_layout BASIC_INFO_88;
struct Basic_info_88 {
    Basic_info info;            // name, number, device, install, setup, import
    Time_fields device_date;    // the crane was put into service
};
bool read_basic_info_88(Dump_file dump, Basic_info_88* out);

// "param_val", 56 bytes.
enum { PARAM_VAL_56_SIZE = 56 };
struct Param_val_56 {
    u8 mode_work, number_dat_q1, number_dat_q2, number_dat_q3;
    float max_q1, max_q2, max_q3, sum_q, console_q, hook_q1, hook_q2, hook_q3, zahvat_q, spad_kanat_q, max_v;
    u8 time_wind, delta_q, f_bvn, f_dsv, f_block_on, f_button_on;
};
bool read_param_val_56(Dump_file dump, Param_val_56* out);

// "kran_life", 208 bytes.
enum { KRAN_LIFE_208_SIZE = 208, WINCH_CLASSES = 13 };
struct Kran_life_208 {
    u16 mch;
    u32 cycles1[WINCH_CLASSES], cycles2[WINCH_CLASSES], cycles3[WINCH_CLASSES];
    u16 b_to;
    float b_kp, b_np1, b_np2, b_np3;
    u8 b_q, b_u, b_a;
    u16 b_mch_q1, b_mch_q2, b_mch_car, b_mch_move_kran;
    u32 b_num_q1, b_num_q2;
};
bool read_kran_life_208(Dump_file dump, Kran_life_208* out);

// Text of the operating mode: six entries in the two-winch kit, eight in
// the three-winch kit; a value past the last index is the last index.
const char* mode_work_text(u8 mode_work, bool three_winches);

// Element writers of data.xml.
void data_write_c_sum1(Xml_writer* w, const u32* counts, u8 n);
void data_write_c_sum2(Xml_writer* w, const u32* counts, u8 n);
void data_write_winch_cycles(Xml_writer* w, const char* element, const char* title, const u32* counts);

// data.xml writers (Kit_definition::write_data_xml) and the root.xml writer.
void write_data_xml_two_winch(const Kit_definition* kit);
void write_data_xml_three_winch(const Kit_definition* kit);
void write_root_xml_device_date(const Kit_definition* kit);
void root_write_device_date(Xml_writer* w, const Time_fields* t);

// Own report templates.
int qvb006_01_write_tpl_basic_info_xsl(const char* dir, char* name_out);
int qvb006_02_write_tpl_basic_info_xsl(const char* dir, char* name_out);
int qvb006_write_tpl_cycles_1_xsl(const char* dir, char* name_out);
int qvb006_write_tpl_cycles_2_xsl(const char* dir, char* name_out);
int qvb006_write_tpl_cycles_all3_xsl(const char* dir, char* name_out);
int qvb006_01_write_tpl_front_page_htm(const char* dir, char* name_out);
int qvb006_02_write_tpl_front_page_htm(const char* dir, char* name_out);
int qvb006_01_write_tpl_kran_optime_xsl(const char* dir, char* name_out);
int qvb006_02_write_tpl_kran_optime_xsl(const char* dir, char* name_out);
int qvb006_01_write_tpl_kran_tech_xsl(const char* dir, char* name_out);
int qvb006_02_write_tpl_kran_tech_xsl(const char* dir, char* name_out);

// Template tables after the parameter description (32 and 31 entries).
enum { QVB006_01_TEMPLATE_REST_COUNT = 32, QVB006_02_TEMPLATE_REST_COUNT = 31 };
extern const Template_writer QVB006_01_TEMPLATE_TABLE_REST[QVB006_01_TEMPLATE_REST_COUNT];
extern const Template_writer QVB006_02_TEMPLATE_TABLE_REST[QVB006_02_TEMPLATE_REST_COUNT];
