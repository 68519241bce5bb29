// Plug-ins of qvb007_04_MRDA701: 82-byte basic information, archive name with
// 9 replaced characters, root.xml naming report_pl2p.xml, data.xml with
// safety-device trips, the 28-entry template table. Memory image written.
#include "kit/kit.h"
#include "kit/templates.h"
#include "mrda701.h"

const Kit_definition qvb007_04_kit = {
    .name = "qvb007_04_MRDA701",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = write_data_xml_trips,
    .write_root_xml = write_root_xml_report_pl2p,
    .tpchr = {qvb007_04_frame_value, no_frame_attributes, frame_time_packed},
    .tp = {qvb007_04_frame_value, nullptr, frame_time_packed},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = qvb007_04_write_param_descr,
    .templates = MRDA701_TEMPLATE_TABLE_REST,
    .template_count = MRDA701_TEMPLATE_REST_COUNT,
};

KIT_DEFINE_EXPORTS(qvb007_04_kit)
