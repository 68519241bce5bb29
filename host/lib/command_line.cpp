/*
 * Turns the program's argument list into a CommandLine. It walks the arguments once, splitting
 * long options of the form --opt=value, filling the options and flags, and gathering the operands.
 * It then checks, in a fixed order, how the gathered parts may combine. Every rejection is a
 * HostError with kExitUsage that names the offending option or operand. HelpText gives the usage
 * text and ProgramVersionText the version line.
 */
#include "command_line.h"

#include "file_util.h"
#include "host_error.h"
#include "kit_catalog.h"

namespace qvx::host {

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& program_dir) {
    // The defaults are set before the loop, so --kits and --ini simply overwrite them. Their
    // absence leaves the folder beside the program and its qvbconv.ini.
    CommandLine cl;
    auto& o = cl.options;
    o.kits_dir = DefaultKitsDir(program_dir);
    o.ini_path = JoinPath(program_dir, "qvbconv.ini");
    // Operands in command-line order; exactly one is accepted as the dump, and the checks after
    // the loop enforce that.
    std::vector<std::string> positional;
    // Stores the option's name with any =value stripped, so "--dir=out" is recorded as "--dir". It
    // is used only to name the clash with --list-kits.
    std::string conversion_option;  // the first option that belongs to a conversion
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // The empty string and a lone "-" count as operands, as does everything after "--". So
        // "qvbconv -- -x.qvb" takes "-x.qvb" as the dump.
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        std::string inline_value;
        bool has_inline = false;
        // Only long options are split at the first '='. "--output=a=b.qvd" gives "--output" with
        // the value "a=b.qvd". "-o=a.qvd" stays whole and is refused as an unknown option.
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                inline_value = arg.substr(eq + 1);
                arg.resize(eq);
                has_inline = true;
            }
        }
        // The next argument is consumed even when it starts with '-'. So "-o --dir" writes to a
        // file named "--dir", and "--dir" is not read as an option. The value is missing only at
        // the end of the list.
        auto value = [&]() -> std::string {
            if (has_inline) return inline_value;
            if (i + 1 >= args.size()) throw HostError(kExitUsage, "option " + arg + " needs a value");
            return args[++i];
        };
        // For options that may be given once: a second -o, --dir or --kit is refused. So is an
        // empty value, as with "--kit=" or -o "".
        auto once = [&](std::string& field, const std::string& v) {
            if (!field.empty()) throw HostError(kExitUsage, "option " + arg + " given twice");
            if (v.empty()) throw HostError(kExitUsage, "option " + arg + " needs a value");
            field = v;
        };
        // Help, version and the kit listing options stay out of conversion_option. Every other
        // option is recorded, including --name and --ini. So "--list-kits --ini x" is refused
        // below, while "--list-kits --kits d" is accepted.
        if (arg != "-h" && arg != "--help" && arg != "--version" && arg != "--list-kits" && arg != "--kits" &&
            conversion_option.empty())
            conversion_option = arg;
        if (arg == "-h" || arg == "--help") {
            cl.help = true;
        } else if (arg == "--version") {
            cl.version = true;
        } else if (arg == "--list-kits") {
            cl.list_kits = true;
        } else if (arg == "-o" || arg == "--output") {
            once(o.output_path, value());
        } else if (arg == "--dir") {
            once(o.output_dir, value());
        } else if (arg == "--name") {
            o.print_name = true;
        } else if (arg == "--kit") {
            once(o.kit, value());
        } else if (arg == "--kits") {
            o.kits_dir = value();
            if (o.kits_dir.empty()) throw HostError(kExitUsage, "option --kits needs a value");
            cl.kits_named = true;
        } else if (arg == "--stall-timeout") {
            const std::string v = value();
            // One to seven digits only, so the largest value, 9999999, fits in an int and stoi
            // cannot throw. Signs, blanks and "0x" are refused, and "0" passes. Example:
            // "--stall-timeout 30" gives 30.
            if (v.empty() || v.size() > 7 || v.find_first_not_of("0123456789") != std::string::npos)
                throw HostError(kExitUsage, "option --stall-timeout needs a number of seconds, found \"" + v + "\"");
            o.stall_timeout_s = std::stoi(v);
        } else if (arg == "--ini") {
            o.ini_path = value();
            if (o.ini_path.empty()) throw HostError(kExitUsage, "option --ini needs a value");
            // Marks the settings file as named by the user; the default one beside the program may
            // be absent.
            o.ini_required = true;
        } else {
            throw HostError(kExitUsage, "unknown option " + arg);
        }
        // The check comes after the branch above, so "--name=x" first sets print_name and then is
        // refused. Either way the whole parse fails. Short flags never carry an inline value.
        if (has_inline && (arg == "-h" || arg == "--help" || arg == "--version" || arg == "--name" || arg == "--list-kits"))
            throw HostError(kExitUsage, "option " + arg + " takes no value");
    }
    // Help and version return before any operand or combination check. So "qvbconv --help a b"
    // succeeds, but an unknown option anywhere has already thrown in the loop.
    if (cl.help || cl.version) return cl;
    // The kit listing takes neither a dump nor any option of a conversion. The error names the
    // first such option that was found.
    if (cl.list_kits) {
        if (!positional.empty()) throw HostError(kExitUsage, "--list-kits lists the kits; it takes no dump");
        if (!conversion_option.empty())
            throw HostError(kExitUsage, "--list-kits lists the kits; it cannot be used with " + conversion_option);
        return cl;
    }
    if (positional.empty()) throw HostError(kExitUsage, "no dump given");
    // The second operand is the one quoted. With "a.qvb b.qvb c.qvb", the message names "b.qvb".
    if (positional.size() > 1) throw HostError(kExitUsage, "more than one dump given: " + positional[1]);
    o.dump_path = positional.front();
    // The archive path and the folder output are alternatives, and --name prints only the proposed
    // name, so it takes neither. The dump_path is already set when these throw.
    if (!o.output_path.empty() && !o.output_dir.empty())
        throw HostError(kExitUsage, "-o and --dir cannot be used together");
    if (o.print_name && (!o.output_path.empty() || !o.output_dir.empty()))
        throw HostError(kExitUsage, "--name only prints the name; it cannot be used with -o or --dir");
    return cl;
}

// The raw string ends with a newline before its closing delimiter, so the text can be written as
// it stands. Its statements about options and exit codes describe behaviour carried out elsewhere
// in the program. Only the option parsing and combination rules are checked in this file.
std::string HelpText() {
    return R"(Usage: qvbconv DUMP.qvb [options]
       qvbconv --list-kits [--kits DIR]
       qvbconv --help | --version

Converts a raw dump with the kit for its format and packs the output files
with sign.txt into a log archive. sign.txt lists every member written. By
default the archive is written beside the dump, under the dump's name with
the extension .qvd.

Options:
  -o, --output FILE   write the archive to FILE; a symbolic link is followed
                      (the archive replaces the file it leads to, the link
                      stays), but not another user's link in a sticky
                      folder that all may write to, here or in a folder on
                      the way (of -o, --dir, TMPDIR); a FIFO, device, socket
                      or folder is refused, and so is another user's file
                      in a sticky folder (in one that all may write to, a
                      file neither the caller's nor the folder owner's is
                      refused to root too)
  --dir DIR           write the unpacked file set and sign.txt into DIR
                      instead of an archive; DIR is created when missing
                      (in a folder that exists), files of the same names in
                      an existing DIR are replaced (sign.txt last; never
                      through a symbolic link, never anything but a regular
                      file, never another user's file in a sticky DIR,
                      and where all may write to it, for root too, never
                      a file of neither the caller nor DIR's owner),
                      other files are kept; a run waits while another run
                      writes into DIR, and says so
  --name              print the archive name the kit proposes (in UTF-8)
                      and stop
  --kit NAME|PATH     use this kit: a file name in the kits folder (".so"
                      may be left out) or a path holding '/'; a warning
                      tells when its file name gives another format than
                      the dump's (or none)
  --kits DIR          look for kits in DIR instead of "kits" beside qvbconv
                      (installed: "../lib/quarvex/kits" from qvbconv's folder)
  --list-kits         list the kits (the device models converted): each
                      kit's name, its format and its device, and stop
  --ini FILE          read the sign settings from FILE instead of
                      "qvbconv.ini" beside qvbconv (which may be absent)
  --stall-timeout S   end the conversion when the kit shows no progress and
                      neither reads nor writes for S seconds, also while it
                      is loaded and proposes the name (default 600; 0: wait
                      as long as it takes)
  --version           print the program's version and stop
  -h, --help          show this text

The kit is chosen by the dump's "format" section: format id N and version
V select the kit file qvbNNN_VV_*.so (numbers compared by value).

Settings (INI; section and key names in any case):
  [SIGNATURE]
  Key=...    32 characters, the cipher key of sign.txt
  Salt=...   32 characters, appended to every digested file
Missing values keep the built-in defaults. The file is read as Quarvex3
reads the same keys: as UTF-8 when it is valid UTF-8, else as
windows-1251; blanks around a value are dropped, quotes are part of it.
Characters are counted, not bytes; each must exist in windows-1251, and
its windows-1251 byte is what is used.

Exit codes:
  0    success
  1    unexpected internal failure
  2    bad command line
  3    settings file unreadable or not a regular file, or Key/Salt not
       32 characters
  4    dump missing, unreadable, not a regular file, not a dump at all (an
       archive is named so), truncated, without a "format" section, or
       larger than any kit reads (its sections hold more than 12918326752
       bytes), all found before it is copied; or it changed while it was
       converted (nothing is written)
  5    unknown format: no kit (or more than one) for the dump's format
  6    kit missing or not loadable (also: kits folder missing, or, with
       --list-kits, unreadable or without a kit)
  7    kit lacks one of the exports _dll_set_qvb_name, _dll_get_qvd_name,
       _dll_get_progress, _dll_generate_files
  8    conversion failed: the kit could not write one of its files (the
       cause and the work folder in TMPDIR are named), reported failure,
       crashed (also while loaded or proposing the name) or stalled,
       memory ran out ("out of memory"), its output is unusable (no
       root.xml or data.xml, data.xml not well-formed, something other
       than a regular file among its files; for an archive a file of
       4 GiB or more, or more than 65534 members), or the dump's private
       copy (also where its sections do not fit in what the address space
       limit leaves) or the work folder in TMPDIR failed (also
       for the temporary files of the archive; a hard file size limit
       below the dump's size is named with its value), or /proc is not
       mounted
  9    output cannot be written: the archive or the --dir folder (the cause
       and the place are named), or its place holds something other than a
       regular file, or the dump, or another user's file in a sticky
       folder (where all may write, one that is not the folder owner's is
       refused to root too); or its path leads through another user's
       symbolic link in a sticky folder, or nowhere; or the standard
       output (the usage, the version, the list of kits, the name)
  10   the kit wrote an .xml or .xsl file that is not well-formed; nothing
       is signed
  130  interrupted (128 + signal number for other termination signals),
       nothing written; a signal that comes once the output is taking its
       place lets the run end on its own
A failed run leaves no archive and no temporary files behind; an existing
DIR holds its old set whole, or no sign.txt (the message says which). A
replaced file keeps its mode and access list (and, when root runs
qvbconv, its owner and group; set-id bits only with them).
)";
}

// Puts the QVX_VERSION macro's text between the program name and a newline, matching the help
// text's ending in a newline.
std::string ProgramVersionText() { return std::string("qvbconv ") + QVX_VERSION + "\n"; }

} // namespace qvx::host
