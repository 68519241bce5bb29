// Plug-ins of qvb010_01_MRDA600_10_602_20: 82-byte basic information,
// archive name with nine characters replaced, root.xml with the device name
// (naming std_report.xml), the compact data.xml, the 28-entry template table
// of the MRDA701 kits with this kit's description first. Memory image
// written.
#include "kit/compact_docs.h"
#include "kit/kit.h"
#include "mrda701.h"
#include "qvb010_device.h"

const Kit_definition qvb010_01_kit = {
    .name = "qvb010_01_MRDA600_10_602_20",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = qvb010_01_write_data_xml,
    .write_root_xml = write_root_xml_device_name,
    .tpchr = {qvb010_01_frame_value, no_frame_attributes, nullptr},
    .tp = {qvb010_01_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = qvb010_01_write_param_descr,
    .templates = MRDA701_TEMPLATE_TABLE_REST,
    .template_count = MRDA701_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb010_01_kit)
