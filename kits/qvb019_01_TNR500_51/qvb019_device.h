// Device code of qvb019_01_TNR500_51: frame value function and parameter
// description "019-01.xml".
#pragma once

#include "device_table.h"

extern const vtk500::Device_table QVB019_01_TABLE;

// Frame_value_fn of both frame sections: parameters 1 to 15.
int qvb019_01_frame_value(char* out, u8 n, const u8* record);
// Template_writer of the parameter description "019-01.xml".
int qvb019_01_write_param_descr(const char* dir, char* name_out);
