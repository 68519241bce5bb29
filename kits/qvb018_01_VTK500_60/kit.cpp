// Plug-ins of qvb018_01_VTK500_60: 82-byte basic information,
// archive name with nine characters replaced, own data.xml (main and
// auxiliary hoist) and root.xml (custom_report.xml), 21 frame parameters,
// the 26-entry template table. Memory image written.
#include "boom_device.h"
#include "boom_documents.h"
#include "boom_templates.h"
#include "kit/kit.h"

const Kit_definition qvb018_01_kit = {
    .name = "qvb018_01_VTK500_60",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = boom_newer::write_data_xml_newer_018_01,
    .write_root_xml = boom_newer::write_root_xml_custom,
    .tpchr = {format_frame_value_21, no_frame_attributes, nullptr},
    .tp = {format_frame_value_21, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = write_param_descr_21,
    .templates = boom_newer::QVB018_01_TEMPLATE_TABLE_REST,
    .template_count = boom_newer::QVB018_01_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb018_01_kit)
