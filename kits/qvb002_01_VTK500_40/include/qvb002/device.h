// Device code of the 2011-2016 boom-crane kits: frame value functions and
// parameter descriptions.
//
// Frame record (sections "tpchr" and "tp"): packed time at 0, then
// layout A (qvb002_02, 03, 05, 04, 041): 4 wind bits 0-5, outputs 4 bits 6-7
// and 5 bits 0-5, flags 5 bits 6-7, azimuth 6-7 bits 0-10 with sign 7 bit 3,
// inputs 7 bits 5-7, path / boom-head angle 8 (s16), load 10, reach 12,
// height 14 (s16), maximum load 16 (all x 256), degree of loading 18,
// outputs 19 bits 3-7 (qvb002_04/041 also a flag in 19 bit 2); qvb002_041
// adds five raw sensor values at 20..29.
// Layout B (qvb002_01): path 6-7 bits 0-8, outputs 7 bits 3-7, azimuth 8-9
// with sign 9 bit 3, inputs 9 bits 5-7, height 14 unsigned.
#pragma once

#include "kit/types.h"

namespace qvb002 {

// Frame_value_fn of each kit (qvb002_03 uses that of qvb002_02).
int frame_value_002_01(char* out, u8 n, const u8* record);
int frame_value_002_02(char* out, u8 n, const u8* record);
int frame_value_002_05(char* out, u8 n, const u8* record);
int frame_value_002_04(char* out, u8 n, const u8* record);
int frame_value_002_041(char* out, u8 n, const u8* record);

// Number of parameters of each value function (the Param IDs 1..count).
enum { PARAMS_002_01 = 11, PARAMS_002_04 = 11, PARAMS_002_041 = 16 };

// Parameter descriptions (Template_writer form, entry 0 of the tables).
int write_param_descr_002_01(const char* dir, char* name_out);   // 002-01.xml
int write_param_descr_002_02(const char* dir, char* name_out);   // 002-02.xml
int write_param_descr_002_03(const char* dir, char* name_out);   // 002-03.xml
int write_param_descr_002_05(const char* dir, char* name_out);   // 002-05.xml
int write_param_descr_002_04(const char* dir, char* name_out);   // 002-04.xml
int write_param_descr_002_041(const char* dir, char* name_out);  // 002-041.xml
int write_param_descr_002_041_second(const char* dir, char* name_out);  // 002-041.xml, second build

} // namespace qvb002
