// Device code of the diesel-electric crane kits qvb009_01, qvb009_02 and
// qvb009_03: frame value functions and parameter descriptions
// "009-01.xml", "009-02.xml", "009-03.xml".
#pragma once

#include "device_table.h"

extern const vtk500::Device_table QVB009_01_TABLE;
extern const vtk500::Device_table QVB009_02_TABLE;
extern const vtk500::Device_table QVB009_03_TABLE;

// Parameters 1..13 as qvb009_01 reads them (no boom-angle correction, load
// degree at byte 24) with the limits of qvb009_03. The safety device of the
// same cranes on the control-system hardware (qvb010_01) starts its
// parameter list with them.
enum { QVB009_BASE_ANALOG_COUNT = 13 };
extern const vtk500::Analog_param QVB009_BASE_ANALOG_UNWRAPPED[QVB009_BASE_ANALOG_COUNT];

// Frame_value_fn of both frame sections: parameters 1 to 16 (qvb009_01,
// qvb009_02) or 1 to 19 (qvb009_03).
int qvb009_01_frame_value(char* out, u8 n, const u8* record);
int qvb009_02_frame_value(char* out, u8 n, const u8* record);
int qvb009_03_frame_value(char* out, u8 n, const u8* record);
// Template_writer of the parameter descriptions.
int qvb009_01_write_param_descr(const char* dir, char* name_out);
int qvb009_02_write_param_descr(const char* dir, char* name_out);
int qvb009_03_write_param_descr(const char* dir, char* name_out);
