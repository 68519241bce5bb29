// Device code of qvb001_01_VTK500_20: the boom-crane safety device that
// measures the rope force; frame value function and parameter description
// "001-01.xml".
#pragma once

#include "device_table.h"

extern const vtk500::Device_table QVB001_01_TABLE;

// Frame_value_fn of both frame sections: parameters 1 to 16.
int qvb001_01_frame_value(char* out, u8 n, const u8* record);
// Template_writer of the parameter description "001-01.xml".
int qvb001_01_write_param_descr(const char* dir, char* name_out);
