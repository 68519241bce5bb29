// Plug-ins of qvb022_01_KX: 82-byte basic information, standard data.xml,
// root.xml with the crane name converted from UTF-8, the standard template
// table with the kit's parameter description. Memory image written.
#include "kit/data_xml.h"
#include "kit/kit.h"
#include "kit/root_xml.h"
#include "kit/templates.h"
#include "qvb022_device.h"

const Kit_definition qvb022_01_kit = {
    .name = "qvb022_01_KX",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = write_data_xml_standard,
    .write_root_xml = write_root_xml_utf8_name,
    .tpchr = {qvb022_01_frame_value, no_frame_attributes, nullptr},
    .tp = {qvb022_01_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = qvb022_01_write_param_descr,
    .templates = STD_TEMPLATE_TABLE_REST,
    .template_count = STD_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb022_01_kit)
