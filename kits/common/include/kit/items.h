// Plain-text lists and the memory image: event.txt, bios_log.txt, fram.bin.
// Each writes nothing when its section is missing.
#pragma once

#include "kit/dump.h"

void write_event_txt(Dump_file dump, const char* prefix);
void write_bios_log_txt(Dump_file dump, const char* prefix);
void write_fram_bin(Dump_file dump, const char* prefix);
