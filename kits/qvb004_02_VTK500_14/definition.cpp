// qvb004_02_VTK500_14: as qvb004_01_VTK500_14 but with the 114-byte basic
// information (crane name in two parts) and the parameter description
// "004-02.xml".

#include "kit/data_xml.h"
#include "kit/root_xml.h"
#include "kit/templates.h"
#include "qvb004_device.h"

namespace qvb004 {

const Kit_definition qvb004_02_kit = {
    .name = "qvb004_02_VTK500_14",
    .basic_info = &BASIC_INFO_114,
    .build_archive_name = build_archive_name,
    .write_data_xml = write_data_xml_standard,
    .write_root_xml = write_root_xml_two_part_name,
    .tpchr = {format_frame_value, no_frame_attributes, frame_time_packed},
    .tp = {format_frame_value, nullptr, frame_time_packed},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = write_param_descr_004_02,
    .templates = STD_TEMPLATE_TABLE_REST,
    .template_count = STD_TEMPLATE_REST_COUNT,
};

} // namespace qvb004

KIT_DEFINE_EXPORTS(qvb004::qvb004_02_kit)
