// qvb005_01_MRDA600: crane control system. The kit layer's archive name,
// driver (with the memory image) and frame series; root.xml with MaxQ.

#include "kit/kit.h"
#include "mrda_lift/mrda_lift.h"

namespace {

const Kit_definition kit = {
    .name = "qvb005_01_MRDA600",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = mrda_lift::write_data_xml_ldtable1,
    .write_root_xml = mrda_lift::write_root_xml_max_q,
    .tpchr = {mrda_lift::frame_value_005_01, no_frame_attributes, nullptr},
    .tp = {mrda_lift::frame_value_005_01, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = mrda_lift::write_param_descr_005_01,
    .templates = mrda_lift::QVB005_TEMPLATE_TABLE_REST,
    .template_count = mrda_lift::QVB005_TEMPLATE_REST_COUNT,
};

} // namespace

KIT_DEFINE_EXPORTS(kit)
