// Plug-ins of qvb008_03_VTK500_23: archive name with five characters replaced,
// simple frame series, root.xml naming report_pl2p.xml, older basic-
// information sheets. No memory image.
#include "kit/compact_docs.h"
#include "kit/kit.h"
#include "qvb008_device.h"
#include "qvb008_kit.h"

namespace {

const Qvb008_kit_extra extra = {"report_pl2p.xml"};

const Kit_definition kit = {
    .name = "qvb008_03_VTK500_23",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name_narrow,
    .write_data_xml = write_data_xml_compact,
    .write_root_xml = write_root_xml_no_setup_date,
    .tpchr = {qvb008_03_frame_value, nullptr, nullptr},
    .tp = {qvb008_03_frame_value, nullptr, nullptr},
    .extra_files_writer = nullptr,
    .has_fram_writer = false,
    .param_descr_writer = qvb008_03_write_param_descr,
    .templates = QVB008_03_TEMPLATE_TABLE_REST,
    .template_count = QVB008_TEMPLATE_REST_COUNT,
    .extra = &extra,
};

} // namespace

KIT_DEFINE_EXPORTS(kit)
