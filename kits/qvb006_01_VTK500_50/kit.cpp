// Plug-ins of qvb006_01_VTK500_50 (two winches): 88-byte basic information, archive name
// with five characters replaced, the kit's data.xml and root.xml with the
// commissioning date, own report sheets. No memory image.
#include "kit/kit.h"
#include "qvb006_device.h"
#include "qvb006_kit.h"

namespace {

const Kit_definition kit = {
    .name = "qvb006_01_VTK500_50",
    .basic_info = &BASIC_INFO_88,
    .build_archive_name = build_archive_name_narrow,
    .write_data_xml = write_data_xml_two_winch,
    .write_root_xml = write_root_xml_device_date,
    .tpchr = {qvb006_01_frame_value, nullptr, nullptr},
    .tp = {qvb006_01_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = false,
    .param_descr_writer = qvb006_01_write_param_descr,
    .templates = QVB006_01_TEMPLATE_TABLE_REST,
    .template_count = QVB006_01_TEMPLATE_REST_COUNT,
};

} // namespace

KIT_DEFINE_EXPORTS(kit)
