// Plug-ins of qvb009_01_VTK500_30: 114-byte basic information with one name
// field, archive name with five characters replaced, compact data.xml,
// root.xml with the device name over the 114-byte record, template set C.
// No memory image.
#include "kit/compact_docs.h"
#include "kit/kit.h"
#include "qvb009_device.h"
#include "qvb009_templates.h"

const Kit_definition qvb009_01_kit = {
    .name = "qvb009_01_VTK500_30",
    .basic_info = &BASIC_INFO_114_SINGLE_NAME,
    .build_archive_name = build_archive_name_narrow,
    .write_data_xml = write_data_xml_compact,
    .write_root_xml = write_root_xml_device_name_114,
    .tpchr = {qvb009_01_frame_value, no_frame_attributes, nullptr},
    .tp = {qvb009_01_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = false,
    .param_descr_writer = qvb009_01_write_param_descr,
    .templates = QVB009_01_TEMPLATE_TABLE_REST,
    .template_count = QVB009_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb009_01_kit)
