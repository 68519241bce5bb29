// Device code of qvb012_01_VTK70_5_05, the safety device of a drill-crane
// machine: frame value function and parameter description "012-01.xml".
#pragma once

#include "device_table.h"

extern const vtk500::Device_table QVB012_01_TABLE;

// Frame_value_fn of both frame sections: parameters 1 to 13.
int qvb012_01_frame_value(char* out, u8 n, const u8* record);
// Template_writer of the parameter description "012-01.xml".
int qvb012_01_write_param_descr(const char* dir, char* name_out);
