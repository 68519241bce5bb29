/*
 * Defines the four newer boom-crane kits as a static table, each tied to its value formatter,
 * description writer, device table, parameter count and report template list. Each template list
 * is a kit-specific head joined to a shared 16-name tail, giving 31, 28 and 25 names, which is 32,
 * 29 and 26 with the description file. Lookups by number fall back to the first kit, and
 * frame_value runs a formatter over a zero-padded record buffer.
 */
#include "boom_newer_kits.h"

#include "kit/types.h"

namespace boom_newer_test {

namespace {

const std::vector<std::string> COMMON_TAIL = {
    "std_pagebreak.htm", "std_param_analog.xsl", "std_param_digital.xsl", "std_param_list_2p.htm",
    "std_param_list.htm", "std_report_header.xsl", "report_pl2p.xml", "std_report_sign.xsl",
    "std_styles.css", "std_table_opr.htm", "std_table_ovr.htm", "std_tail.htm",
    "characteristic_report.xml", "crane_settings.htm", "koord_tables_report.xml", "custom_report.xml"};

// head is taken by value, so the caller's list is copied and then extended with the tail.
std::vector<std::string> join(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// 15 head names plus the 16 shared names gives 31.
const std::vector<std::string> TEMPLATES_32 = join(
    {"front_page.htm", "std_basic_info_MaxQ.xsl", "std_basic_info_qmax.xsl", "std_blocks3_ovr_tbl1.xsl",
     "std_blocks3_sw_tbl1.xsl", "std_chart_opr.htm", "std_cycles5.xsl", "std_cycles12.xsl",
     "std_cycles13_1.xsl", "std_cycles13.xsl", "std_head.htm", "kran_optime.xsl",
     "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl", "std_kran_optime_bMch_bQ_bNp.xsl",
     "std_kran_optime_Mch_qsum_Np.xsl"},
    COMMON_TAIL);

// 12 head names, so 28 in all. This list has one cycles_universal.xml in place of the four
// std_cycles sheets and the header sheet.
const std::vector<std::string> TEMPLATES_29 = join(
    {"front_page.htm", "std_basic_info_MaxQ.xsl", "std_basic_info_qmax.xsl", "std_blocks3_ovr_tbl1.xsl",
     "std_blocks3_sw_tbl1.xsl", "std_chart_opr.htm", "cycles_universal.xml", "std_head.htm", "kran_optime.xsl",
     "std_kran_optime_bMch_bKm_bQ_bNp_bU_bA.xsl", "std_kran_optime_bMch_bQ_bNp.xsl",
     "std_kran_optime_Mch_qsum_Np.xsl"},
    COMMON_TAIL);

const std::vector<std::string> TEMPLATES_26 = join(
    {"front_page.htm", "std_basic_info_MaxQ.xsl", "std_basic_info_qmax.xsl", "std_blocks3_ovr_tbl1.xsl",
     "std_blocks3_sw_tbl1.xsl", "std_chart_opr.htm", "cycles_universal.xml", "std_head.htm", "kran_optime.xsl"},
    COMMON_TAIL);

} // namespace

// Fields in order are name, number, formatter, writer, table, parameter count, empty lines,
// templates, fram and narrow_archive_name. Only 002-06 is narrow and writes no fram.bin.
const std::vector<Kit>& kits() {
    static const std::vector<Kit> all = {
        {"qvb002_06_VTK500_40", "002-06", format_frame_value_16, write_param_descr_002_06, &BOOM_002_06_TABLE,
         16, 1, TEMPLATES_32, false, true},
        {"qvb002_07_VTK500_40", "002-07", format_frame_value_16, write_param_descr_002_07, &BOOM_002_07_TABLE,
         16, 1, TEMPLATES_29, true, false},
        {"qvb017_01_VTK500_60", "017-01", format_frame_value_16, write_param_descr_017_01, &BOOM_017_01_TABLE,
         16, 2, TEMPLATES_29, true, false},
        {"qvb018_01_VTK500_60", "018-01", format_frame_value_21, write_param_descr_21, &BOOM_018_01_TABLE,
         21, 2, TEMPLATES_26, true, false},
    };
    return all;
}

const Kit& kit(const std::string& number) {
    for (const auto& k : kits())
        if (number == k.number) return k;
    // An unknown number gives 002-06, the first kit, rather than failing.
    return kits().front();
}

// Dereferences the lookup by number, so the number must match a known format.
const qvx::test::Boom_newer_format& Kit::format() const {
    return *qvx::test::find_boom_newer_format(number);
}

// Takes the first nine characters of the name, so "qvb017_01_VTK500_60" gives "qvb017_01", a name
// gtest accepts.
std::string kit_test_name(const Kit& k) { return std::string(k.name, 9); }

std::string frame_value(Frame_value_fn fn, const std::vector<std::uint8_t>& record, int n) {
    // The record is copied into a zero-filled buffer of FRAME_RECORD_BUFFER bytes, so it must not
    // be longer than that. Bytes past the record read as 0.
    std::vector<std::uint8_t> buf(FRAME_RECORD_BUFFER, 0);
    std::copy(record.begin(), record.end(), buf.begin());
    char out[FRAME_VALUE_ROOM] = {};
    // n is narrowed to 8 bits, so 256 would reach the formatter as 0. The zeroed buffer means a
    // formatter that writes nothing gives "".
    fn(out, std::uint8_t(n), buf.data());
    return out;
}

} // namespace boom_newer_test
