// Device code of qvb020_01_VTK500_16 and qvb020_02_VTK500_16: the
// boom-crane safety device with engine speed, oil temperature and two tilt
// angles; qvb020_02 also records the counterweight mass. Frame value
// functions and parameter descriptions "020-01.xml" and "020-02.xml".
#pragma once

#include "device_table.h"

extern const vtk500::Device_table QVB020_01_TABLE;
extern const vtk500::Device_table QVB020_02_TABLE;

// Frame_value_fn of both frame sections: parameters 1 to 21 (qvb020_01),
// 1 to 22 (qvb020_02).
int qvb020_01_frame_value(char* out, u8 n, const u8* record);
int qvb020_02_frame_value(char* out, u8 n, const u8* record);
// Template_writer of the parameter descriptions.
int qvb020_01_write_param_descr(const char* dir, char* name_out);
int qvb020_02_write_param_descr(const char* dir, char* name_out);
