// qvb002_05_VTK500_40: older kit-layer build, 46-byte motor hours, coordinate and load-chart tables in data.xml.

#include "kit/kit.h"
#include "qvb002/boom_templates.h"
#include "qvb002/device.h"
#include "qvb002/documents.h"

namespace {

// No extra files are written because the extra-files writer is null. Both frame sections read
// values through frame_value_002_05 with no attribute function, and archive names use the trimmed
// form.
const Kit_definition kit = {
    .name = "qvb002_05_VTK500_40",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name_trimmed,
    .write_data_xml = qvb002::write_data_xml_qvb002_05,
    .write_root_xml = qvb002::write_root_xml_older,
    .tpchr = {qvb002::frame_value_002_05, nullptr, frame_time_packed},
    .tp = {qvb002::frame_value_002_05, nullptr, frame_time_packed},
    .extra_files_writer = nullptr,
    .has_fram_writer = false,
    .param_descr_writer = qvb002::write_param_descr_002_05,
    .templates = qvb002::QVB002_05_TEMPLATE_TABLE_REST,
    .template_count = qvb002::QVB002_05_TEMPLATE_REST_COUNT,
};

} // namespace

// The kit object is local to this file, so this macro is the only way its definition leaves it.
KIT_DEFINE_EXPORTS(kit)
