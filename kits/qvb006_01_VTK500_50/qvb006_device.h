// Device code of the bridge and gantry crane kits qvb006_01_VTK500_50 and
// qvb006_02_VTK500_50: frame value functions (the same for "tpchr" and "tp"
// within a kit) and the parameter descriptions.
#pragma once

#include "device_table.h"

extern const vtk500::Device_table QVB006_01_TABLE;   // "006-01.xml", 8 parameters
extern const vtk500::Device_table QVB006_02_TABLE;   // "006-02.xml", 13 parameters

// Frame_value_fn of qvb006_01 (parameters 1 to 8) and qvb006_02 (1 to 13).
int qvb006_01_frame_value(char* out, u8 n, const u8* record);
int qvb006_02_frame_value(char* out, u8 n, const u8* record);
// Template_writer of the parameter descriptions (entry 0 of the template tables).
int qvb006_01_write_param_descr(const char* dir, char* name_out);
int qvb006_02_write_param_descr(const char* dir, char* name_out);
