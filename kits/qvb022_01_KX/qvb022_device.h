// Device code of qvb022_01_KX: the safety device of a boom with an
// articulated knee carrying a fire-fighting monitor; frame value function
// and parameter description "022-01.xml".
#pragma once

#include "device_table.h"

extern const vtk500::Device_table QVB022_01_TABLE;

// Frame_value_fn of both frame sections: parameters 1 to 18.
int qvb022_01_frame_value(char* out, u8 n, const u8* record);
// Template_writer of the parameter description "022-01.xml".
int qvb022_01_write_param_descr(const char* dir, char* name_out);
