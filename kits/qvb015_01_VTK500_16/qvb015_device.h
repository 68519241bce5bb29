// Device code of qvb015_01_VTK500_16: the boom-crane safety device of a
// crane with two telescopic sections and a movable counterweight; frame
// value function and parameter description "015-01.xml".
#pragma once

#include "device_table.h"

extern const vtk500::Device_table QVB015_01_TABLE;

// Frame_value_fn of both frame sections: parameters 1 to 21.
int qvb015_01_frame_value(char* out, u8 n, const u8* record);
// Template_writer of the parameter description "015-01.xml".
int qvb015_01_write_param_descr(const char* dir, char* name_out);
