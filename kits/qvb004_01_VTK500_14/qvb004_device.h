// Device code of the VTK500_14 safety device (kits qvb004_01_VTK500_14 and
// qvb004_02_VTK500_14): frame values and the parameter description.
#pragma once

#include "kit/kit.h"
#include "kit/types.h"

namespace qvb004 {

// Frame value of parameter n (1..17) of a "tpchr" or "tp" record; an empty
// text for 0 and 18 or more.
int format_frame_value(char* out, u8 n, const u8* record);

// The parameter description under the kit's name ("004-01.xml", "004-02.xml").
int write_param_descr_named(const char* dir, const char* file_name, char* name_out);
int write_param_descr_004_01(const char* dir, char* name_out);
int write_param_descr_004_02(const char* dir, char* name_out);

// Plug-ins of the two kits.
extern const Kit_definition qvb004_01_kit;
extern const Kit_definition qvb004_02_kit;  // defined in the qvb004_02_VTK500_14 library

} // namespace qvb004
