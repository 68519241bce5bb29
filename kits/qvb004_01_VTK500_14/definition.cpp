// Plug-ins of qvb004_01_VTK500_14: 82-byte basic information, standard
// data.xml and root.xml, the VTK500_14 frame values for both sections, the
// standard template set, memory image written.

#include "kit/data_xml.h"
#include "kit/root_xml.h"
#include "kit/templates.h"
#include "qvb004_device.h"

namespace qvb004 {

const Kit_definition qvb004_01_kit = {
    .name = "qvb004_01_VTK500_14",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = write_data_xml_standard,
    .write_root_xml = write_root_xml_standard,
    .tpchr = {format_frame_value, no_frame_attributes, frame_time_packed},
    .tp = {format_frame_value, nullptr, frame_time_packed},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = write_param_descr_004_01,
    .templates = STD_TEMPLATE_TABLE_REST,
    .template_count = STD_TEMPLATE_REST_COUNT,
};

} // namespace qvb004
