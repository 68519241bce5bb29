// Device code of the qvb008 boom-crane kits: frame value functions (the
// same for "tpchr" and "tp" within a kit) and parameter descriptions, 22
// parameters each. Index k (1 to 5) stands for qvb008_01_VTK500_30_11_201,
// qvb008_02_VTK500_23, ..., qvb008_05_VTK500_23.
#pragma once

#include "device_table.h"

extern const vtk500::Device_table QVB008_01_TABLE;   // "008-01.xml"
extern const vtk500::Device_table QVB008_02_TABLE;   // "008-02.xml"
extern const vtk500::Device_table QVB008_03_TABLE;   // "008-03.xml"
extern const vtk500::Device_table QVB008_04_TABLE;   // "008-04.xml"
extern const vtk500::Device_table QVB008_05_TABLE;   // "008-05.xml"

// Frame_value_fn of each kit: parameters 1 to 22.
int qvb008_01_frame_value(char* out, u8 n, const u8* record);
int qvb008_02_frame_value(char* out, u8 n, const u8* record);
int qvb008_03_frame_value(char* out, u8 n, const u8* record);
int qvb008_04_frame_value(char* out, u8 n, const u8* record);
int qvb008_05_frame_value(char* out, u8 n, const u8* record);

// Template_writer of each kit's parameter description (entry 0 of its table).
int qvb008_01_write_param_descr(const char* dir, char* name_out);
int qvb008_02_write_param_descr(const char* dir, char* name_out);
int qvb008_03_write_param_descr(const char* dir, char* name_out);
int qvb008_04_write_param_descr(const char* dir, char* name_out);
int qvb008_05_write_param_descr(const char* dir, char* name_out);
