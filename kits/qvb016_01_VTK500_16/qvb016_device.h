// Device code of qvb016_01_VTK500_16 and qvb016_02_VTK500_16: the
// boom-crane safety device of a crane that also carries a basket; frame
// value functions and parameter descriptions "016-01.xml" and "016-02.xml".
// qvb016_02 adds the flag "АУРСП в люльке" (byte 44) and gives the basket
// loads in kg.
#pragma once

#include "device_table.h"

extern const vtk500::Device_table QVB016_01_TABLE;
extern const vtk500::Device_table QVB016_02_TABLE;

// Frame_value_fn of both frame sections: parameters 1 to 29.
int qvb016_01_frame_value(char* out, u8 n, const u8* record);
int qvb016_02_frame_value(char* out, u8 n, const u8* record);
// Template_writer of the parameter descriptions.
int qvb016_01_write_param_descr(const char* dir, char* name_out);
int qvb016_02_write_param_descr(const char* dir, char* name_out);
