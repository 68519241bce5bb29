// Template tables of the qvb009 kits (entries after the parameter
// description): set A (qvb009_03) and set B (qvb009_02) are the standard
// files with the motor-hour sheet bMch_bKm_bQ_bNp_bU_bA; set C (qvb009_01)
// carries the two basic-information sheets of the older text.
#pragma once

#include "kit/types.h"

enum { QVB009_TEMPLATE_REST_COUNT = 27 };
extern const Template_writer QVB009_TEMPLATE_TABLE_REST[QVB009_TEMPLATE_REST_COUNT];          // sets A and B
extern const Template_writer QVB009_01_TEMPLATE_TABLE_REST[QVB009_TEMPLATE_REST_COUNT];       // set C
