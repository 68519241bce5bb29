// Plug-ins of qvb002_07_VTK500_40: 82-byte basic information,
// archive name with nine characters replaced, own data.xml (typed cycle
// table) and root.xml (custom_report.xml), 16 frame parameters, the
// 29-entry template table. Memory image written.
#include "boom_device.h"
#include "boom_documents.h"
#include "boom_templates.h"
#include "kit/kit.h"

const Kit_definition qvb002_07_kit = {
    .name = "qvb002_07_VTK500_40",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = boom_newer::write_data_xml_newer_002_07,
    .write_root_xml = boom_newer::write_root_xml_custom,
    .tpchr = {format_frame_value_16, no_frame_attributes, nullptr},
    .tp = {format_frame_value_16, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = write_param_descr_002_07,
    .templates = boom_newer::QVB002_07_TEMPLATE_TABLE_REST,
    .template_count = boom_newer::QVB002_07_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb002_07_kit)
