// Plug-ins of qvb016_01_VTK500_16: 82-byte basic information, blocks-always
// data.xml, standard root.xml, the standard template table. Memory image
// written.
#include "kit/data_xml.h"
#include "kit/kit.h"
#include "kit/root_xml.h"
#include "kit/templates.h"
#include "qvb016_device.h"

const Kit_definition qvb016_01_kit = {
    .name = "qvb016_01_VTK500_16",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = write_data_xml_blocks_always,
    .write_root_xml = write_root_xml_standard,
    .tpchr = {qvb016_01_frame_value, no_frame_attributes, nullptr},
    .tp = {qvb016_01_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = qvb016_01_write_param_descr,
    .templates = STD_TEMPLATE_TABLE_REST,
    .template_count = STD_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb016_01_kit)
