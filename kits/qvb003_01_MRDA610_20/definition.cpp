// qvb003_01_MRDA610_20: safety control system of aerial lifts. Older
// kit-layer build (trimmed archive name, no memory image, frames with the
// DT attribute only), root.xml without the crane name.

#include "kit/kit.h"
#include "mrda_lift/mrda_lift.h"

namespace {

const Kit_definition kit = {
    .name = "qvb003_01_MRDA610_20",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name_trimmed,
    .write_data_xml = mrda_lift::write_data_xml_ldtable1,
    .write_root_xml = mrda_lift::write_root_xml_no_name,
    .tpchr = {mrda_lift::frame_value_003_01, nullptr, frame_time_packed},
    .tp = {mrda_lift::frame_value_003_01, nullptr, frame_time_packed},
    .extra_files_writer = nullptr,
    .has_fram_writer = false,
    .param_descr_writer = mrda_lift::write_param_descr_003_01,
    .templates = mrda_lift::QVB003_TEMPLATE_TABLE_REST,
    .template_count = mrda_lift::QVB003_TEMPLATE_REST_COUNT,
};

} // namespace

KIT_DEFINE_EXPORTS(kit)
