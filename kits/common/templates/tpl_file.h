// Output file of one template: created under the output prefix, written
// line by line with CR LF, removed again when it cannot be written whole
// (the failure is recorded, kit/output.h).
#pragma once

#include <initializer_list>

#include "kit/output.h"
#include "kit/types.h"

namespace kit_tpl {

struct Out_file {
    Kit_file file = {};
    bool ok = false;
};

// Builds dir + name (both must fit KIT_PATH_SIZE, the name
// TEMPLATE_NAME_ROOM), copies the name into name_out when it fits and
// creates the file. False when nothing was created.
bool out_open(Out_file& out, const char* dir, const char* name, char* name_out);

// Writes the pieces one after another, then CR LF. A null piece writes nothing.
void out_line(Out_file& out, std::initializer_list<const char*> pieces);
inline void out_line(Out_file& out, const char* text) { out_line(out, {text}); }

// Closes the file: 1 when every byte went out; otherwise the file is removed
// and the result is 0.
int out_close(Out_file& out);

} // namespace kit_tpl
