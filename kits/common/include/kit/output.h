// Output files of a conversion and the record of the first one that failed.
//
// Every file a kit writes is created, written and closed through Kit_file
// (the XML writer, the template writer and the placeholder substitution use
// it too). The first operation on an output file that fails - create,
// write, flush, close, or the rename of a substituted copy - is kept with
// its errno and the file's path; later failures leave the record as it is,
// so it names the cause (a full disk: ENOSPC) and not a consequence.
// kit_generate_files clears the record at the start of each conversion and
// returns false when it holds a failure; the host reads it through the
// export _dll_get_output_error.
#pragma once

#include <cstddef>
#include <cstdio>

#include "kit/types.h"

struct Kit_output_record {
    int error;                 // errno of the first failure; 0: none
    char path[KIT_PATH_SIZE];  // the file it concerned, as given to the failed call
};
extern Kit_output_record kit_output_record;

// Clears the record (the start of a conversion).
void kit_output_reset();
// Records a failure of the operation on path unless one is recorded
// already. An error of 0 is recorded as EIO.
void kit_output_fail(const char* path, int error);
// True when no failure is recorded.
bool kit_output_ok();
// The recorded errno (0: none); copies the path, cut to room - 1 bytes and
// terminated, into path when it is not null and room > 0.
int kit_output_error(char* path, int room);

// An output file written through stdio. Once an operation on it has failed
// (and was recorded) the later writes are left out.
struct Kit_file {
    std::FILE* f;
    bool failed;
    char path[KIT_PATH_SIZE];
};

// Creates (truncates) path for binary writing. False, and recorded, when it
// cannot be created; a path of KIT_PATH_SIZE bytes or more is recorded as
// ENAMETOOLONG.
bool kit_file_open(Kit_file* out, const char* path);
// The same for prefix + name.
bool kit_file_open_in(Kit_file* out, const char* prefix, const char* name);
void kit_file_write(Kit_file* out, const void* data, std::size_t size);
void kit_file_puts(Kit_file* out, const char* text);
void kit_file_printf(Kit_file* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Flushes and closes the file (nothing when it was never opened). True
// when every byte written reached the file.
bool kit_file_close(Kit_file* out);
