// Plug-ins of qvb008_05_VTK500_23: archive name with nine characters replaced,
// own overload-class sheet, memory image written.
#include "kit/compact_docs.h"
#include "kit/kit.h"
#include "qvb008_device.h"
#include "qvb008_kit.h"

namespace {

// Names "std_report.xml", the same layout write_root_xml_no_setup_date falls back to when a kit
// has no extra.
const Qvb008_kit_extra extra = {"std_report.xml"};

// Only the "tpchr" section gets no_frame_attributes; "tp" passes nullptr. Both sections use the
// same frame function.
const Kit_definition kit = {
    .name = "qvb008_05_VTK500_23",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = write_data_xml_compact,
    .write_root_xml = write_root_xml_no_setup_date,
    .tpchr = {qvb008_05_frame_value, no_frame_attributes, nullptr},
    .tp = {qvb008_05_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = true,
    .param_descr_writer = qvb008_05_write_param_descr,
    .templates = QVB008_05_TEMPLATE_TABLE_REST,
    .template_count = QVB008_TEMPLATE_REST_COUNT,
    .extra = &extra,
};

} // namespace

KIT_DEFINE_EXPORTS(kit)
