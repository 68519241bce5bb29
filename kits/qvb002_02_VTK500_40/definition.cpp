// qvb002_02_VTK500_40: older kit-layer build, layout-A frames, feat.txt and koord.txt.

#include "kit/kit.h"
#include "qvb002/boom_templates.h"
#include "qvb002/device.h"
#include "qvb002/documents.h"

namespace {

const Kit_definition kit = {
    .name = "qvb002_02_VTK500_40",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name_trimmed,
    .write_data_xml = qvb002::write_data_xml_qvb002_01,
    .write_root_xml = qvb002::write_root_xml_older,
    .tpchr = {qvb002::frame_value_002_02, nullptr, frame_time_packed},
    .tp = {qvb002::frame_value_002_02, nullptr, frame_time_packed},
    .extra_files_writer = qvb002::write_feat_koord_txt,
    .has_fram_writer = false,
    .param_descr_writer = qvb002::write_param_descr_002_02,
    .templates = qvb002::OLDER_TEMPLATE_TABLE_REST,
    .template_count = qvb002::OLDER_TEMPLATE_REST_COUNT,
};

} // namespace

// The definition has internal linkage in its anonymous namespace, so this macro is what carries it
// out of the file.
KIT_DEFINE_EXPORTS(kit)
