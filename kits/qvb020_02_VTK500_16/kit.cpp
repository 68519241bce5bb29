// Plug-ins of qvb020_02_VTK500_16: 114-byte basic information, two-part-name
// root.xml, blocks-always data.xml, the standard template table. Memory image
// written.
#include "kit/data_xml.h"
#include "kit/kit.h"
#include "kit/root_xml.h"
#include "kit/templates.h"
#include "qvb020_device.h"

const Kit_definition qvb020_02_kit = {
    .name = "qvb020_02_VTK500_16",
    .basic_info = &BASIC_INFO_114,
    .build_archive_name = build_archive_name,
    .write_data_xml = write_data_xml_blocks_always,
    .write_root_xml = write_root_xml_two_part_name,
    .tpchr = {qvb020_02_frame_value, no_frame_attributes, nullptr},
    .tp = {qvb020_02_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = qvb020_02_write_param_descr,
    .templates = STD_TEMPLATE_TABLE_REST,
    .template_count = STD_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb020_02_kit)
