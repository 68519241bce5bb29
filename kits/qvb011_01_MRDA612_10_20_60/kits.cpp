// Plug-ins of the six lift kits. Each kit library defines its exports over
// its own constant.
#include "qvb011.h"

namespace qvb011 {

// The fixed lift models named in root.xml and in the archive name.
const char* const LIFT_MODEL_A = "AGP-18/04";
const char* const LIFT_MODEL_B = "AGP-280";

namespace {

// Configs are positional. The first field picks the lstat layout, the second is the model string,
// the enums pick the date and statch modes, and the booleans follow Kit_config's field order. k01
// is the only kit with DATE_UTC_FULL_YEAR.
const Kit_config k01 = {LSTAT_92, LIFT_MODEL_A, false, DATE_UTC_FULL_YEAR, STATCH_LETTERS, false, false, false,
                        true, true};
const Kit_config k02 = {LSTAT_96, LIFT_MODEL_A, false, DATE_SECONDS, STATCH_TABLE, false, true, true, true, false};
const Kit_config k03 = {LSTAT_100, LIFT_MODEL_A, true, DATE_UNIX, STATCH_TABLE, true, true, false, true, false};
// k04 is the only config with STATCH_NONE, so generate_files writes no statch.txt for it.
const Kit_config k04 = {LSTAT_100, LIFT_MODEL_A, true, DATE_UNIX, STATCH_NONE, false, true, false, false, false};
// k05 has an empty model string, so its name item and archive name carry no model.
const Kit_config k05 = {LSTAT_100, "", false, DATE_SECONDS, STATCH_TABLE, true, true, true, true, false};
// k06 is the only LSTAT_148 kit: its data.xml splits cycles into lift and crane modes and reports
// wind warnings read from the record.
const Kit_config k06 = {LSTAT_148, LIFT_MODEL_B, true, DATE_UNIX, STATCH_TABLE, false, true, true, true, false};

} // namespace

// Token pasting turns nn into qvb011_<nn>_kit and the matching frame-value and
// parameter-description names, so each nn needs both functions. Every kit shares the same writers
// and driver; kits differ only in cfg, name and template list.
#define QVB011_KIT(nn, kit_name, cfg, rest, rest_count)                          \
    const Kit_definition qvb011_##nn##_kit = {                                   \
        .name = kit_name,                                                        \
        .write_data_xml = write_data_xml_lstat,                                  \
        .write_root_xml = write_root_xml_lstat,                                  \
        .tpchr = {qvb011_##nn##_frame_value, nullptr, nullptr},                  \
        .param_descr_writer = qvb011_##nn##_write_param_descr,                   \
        .templates = rest,                                                       \
        .template_count = rest_count,                                            \
        .get_qvd_name = qvd_name,                                                \
        .generate_files = generate_files,                                        \
        .extra = &cfg,                                                           \
    };

// Kit 03 takes its own template list with the common count, and kit 06 takes its own list and
// count.
QVB011_KIT(01, "qvb011_01_MRDA612_10_20_60", k01, TEMPLATE_REST, TEMPLATE_REST_COUNT)
QVB011_KIT(02, "qvb011_02_MRDA616", k02, TEMPLATE_REST, TEMPLATE_REST_COUNT)
QVB011_KIT(03, "qvb011_03_MRDA617", k03, TEMPLATE_REST_03, TEMPLATE_REST_COUNT)
QVB011_KIT(04, "qvb011_04_MRDA618", k04, TEMPLATE_REST, TEMPLATE_REST_COUNT)
QVB011_KIT(05, "qvb011_05_MRDA620", k05, TEMPLATE_REST, TEMPLATE_REST_COUNT)
QVB011_KIT(06, "qvb011_06_MRDA621", k06, TEMPLATE_REST_11_6, TEMPLATE_REST_COUNT_11_6)

} // namespace qvb011
