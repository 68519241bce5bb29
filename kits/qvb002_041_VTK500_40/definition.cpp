// qvb002_041_VTK500_40: current kit layer, boom-head frames with the raw
// sensor values, 44-byte motor hours, typed load charts, feat.txt and
// koord.txt. Built twice: the second build (QVB002_041_SECOND_BUILD) names
// the device model in its parameter description and carries one motor-hour
// sheet in place of three.

#include "kit/kit.h"
#include "qvb002/boom_templates.h"
#include "qvb002/device.h"
#include "qvb002/documents.h"

namespace {

const Kit_definition kit = {
    .name = "qvb002_041_VTK500_40",
    .basic_info = &BASIC_INFO_82,
    .build_archive_name = build_archive_name,
    .write_data_xml = qvb002::write_data_xml_qvb002_041,
    .write_root_xml = qvb002::write_root_xml_maxq_uncut,
    .tpchr = {qvb002::frame_value_002_041, no_frame_attributes, frame_time_packed},
    .tp = {qvb002::frame_value_002_041, nullptr, frame_time_packed},
    .extra_files_writer = qvb002::write_feat_koord_txt,
    .has_fram_writer = true,
#if QVB002_041_SECOND_BUILD
    .param_descr_writer = qvb002::write_param_descr_002_041_second,
    .templates = qvb002::QVB002_041_SECOND_TEMPLATE_TABLE_REST,
    .template_count = qvb002::QVB002_041_SECOND_TEMPLATE_REST_COUNT,
#else
    .param_descr_writer = qvb002::write_param_descr_002_041,
    .templates = qvb002::QVB002_04_TEMPLATE_TABLE_REST,
    .template_count = qvb002::QVB002_04_TEMPLATE_REST_COUNT,
#endif
};

} // namespace

KIT_DEFINE_EXPORTS(kit)
