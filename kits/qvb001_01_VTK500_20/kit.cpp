// Plug-ins of qvb001_01_VTK500_20: 82-byte basic information, trip-count
// data.xml, uncut root.xml, the 28-entry template table with its own front
// page. Memory image written.
#include "kit/data_xml.h"
#include "kit/kit.h"
#include "kit/root_xml.h"
#include "kit/templates.h"
#include "qvb001_device.h"

const Kit_definition qvb001_01_kit = {
    .name = "qvb001_01_VTK500_20",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = write_data_xml_trip_count,
    .write_root_xml = write_root_xml_uncut,
    .tpchr = {qvb001_01_frame_value, no_frame_attributes, nullptr},
    .tp = {qvb001_01_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = qvb001_01_write_param_descr,
    .templates = QVB001_TEMPLATE_TABLE_REST,
    .template_count = QVB001_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb001_01_kit)
