// Plug-ins of qvb012_01_VTK70_5_05: 114-byte basic information with one
// name field, archive name with nine characters replaced, motor-hour
// data.xml, root.xml with the machine name and number, own template table.
// Memory image written.
#include "kit/kit.h"
#include "motor_hours_kits.h"
#include "qvb012_device.h"

const Kit_definition qvb012_01_kit = {
    .name = "qvb012_01_VTK70_5_05",
    .basic_info = &BASIC_INFO_114_SINGLE_NAME,
    .build_archive_name = build_archive_name,
    .write_data_xml = write_data_xml_motor_hours,
    .write_root_xml = write_root_xml_machine,
    .tpchr = {qvb012_01_frame_value, no_frame_attributes, nullptr},
    .tp = {qvb012_01_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = qvb012_01_write_param_descr,
    .templates = QVB012_TEMPLATE_TABLE_REST,
    .template_count = QVB012_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb012_01_kit)
