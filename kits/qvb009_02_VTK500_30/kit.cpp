// Plug-ins of qvb009_02_VTK500_30: 82-byte basic information, archive name
// with five characters replaced, compact data.xml, root.xml with the device
// name, template set B. No memory image.
#include "kit/compact_docs.h"
#include "kit/kit.h"
#include "qvb009_device.h"
#include "qvb009_templates.h"

const Kit_definition qvb009_02_kit = {
    .name = "qvb009_02_VTK500_30",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name_narrow,
    .write_data_xml = write_data_xml_compact,
    .write_root_xml = write_root_xml_device_name,
    .tpchr = {qvb009_02_frame_value, no_frame_attributes, nullptr},
    .tp = {qvb009_02_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = false,
    .param_descr_writer = qvb009_02_write_param_descr,
    .templates = QVB009_TEMPLATE_TABLE_REST,
    .template_count = QVB009_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb009_02_kit)
