// The template table of the MRDA701 kits after their parameter description:
// the kit layer's standard files with the motor-hour sheet of the extended
// counters after std_head.htm. Other control-system kits on the same
// hardware carry the same table and link it from here.

#include "kit/templates.h"
#include "mrda701.h"

const Template_writer MRDA701_TEMPLATE_TABLE_REST[MRDA701_TEMPLATE_REST_COUNT] = {
    EXTENDED_TEMPLATE_ENTRIES(write_tpl_front_page_htm),
};
