// Device code of the newer boom-crane kits qvb002_06, qvb002_07, qvb017_01
// (frame record of 30 bytes, 16 parameters) and qvb018_01 (40 bytes with
// the auxiliary hoist, 21 parameters): frame value functions and parameter
// descriptions, run from one parameter table each.
#pragma once

#include "device_table.h"
#include "kit/types.h"

extern const vtk500::Device_table BOOM_002_06_TABLE;  // "002-06.xml"
extern const vtk500::Device_table BOOM_002_07_TABLE;  // "002-07.xml"
extern const vtk500::Device_table BOOM_017_01_TABLE;  // "017-01.xml"
extern const vtk500::Device_table BOOM_018_01_TABLE;  // "018-01.xml"

// Frame_value_fn of the 30-byte record (parameters 1..16) and of the 40-byte
// record (parameters 1..21).
int format_frame_value_16(char* out, u8 n, const u8* record);
int format_frame_value_21(char* out, u8 n, const u8* record);

// Template_writer of the parameter descriptions (entry 0 of the template tables).
int write_param_descr_002_06(const char* dir, char* name_out);
int write_param_descr_002_07(const char* dir, char* name_out);
int write_param_descr_017_01(const char* dir, char* name_out);
int write_param_descr_21(const char* dir, char* name_out);
