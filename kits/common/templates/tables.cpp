// Ready-made rests of the template tables (entries after the parameter
// description).

#include "kit/templates.h"

const Template_writer STD_TEMPLATE_TABLE_REST[STD_TEMPLATE_REST_COUNT] = {STD_TEMPLATE_ENTRIES};
const Template_writer QVB001_TEMPLATE_TABLE_REST[QVB001_TEMPLATE_REST_COUNT] = {
    QVB001_TEMPLATE_ENTRIES};
