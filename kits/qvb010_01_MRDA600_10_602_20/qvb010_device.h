// Device code of qvb010_01_MRDA600_10_602_20: the frame value function of
// both frame sections and the parameter description "010-01.xml".
#pragma once

#include "device_table.h"

// Parameters 1..13 analog (those of the qvb009 devices), 14..19 digital:
// limitations, flags, operations, outputs, sensor faults, service states.
extern const vtk500::Device_table QVB010_01_TABLE;

// Frame_value_fn: parameters 1 to 19; any other n gives "".
int qvb010_01_frame_value(char* out, u8 n, const u8* record);
// Template_writer of the parameter description.
int qvb010_01_write_param_descr(const char* dir, char* name_out);

// data.xml: the compact long-term document, reading the whole 16-byte
// "kran_optime" record (the output is that of the 12-byte read).
struct Kit_definition;
void qvb010_01_write_data_xml(const Kit_definition* kit);
