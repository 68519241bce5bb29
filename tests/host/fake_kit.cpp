// A small stand-in kit for the host's tests: the four exports, an output set
// shaped like a real one (root.xml, data.xml listing two operating-data
// files and one overload file, the frame files, a parameter description, a
// layout, a memory image), and progress reported while it works.
//
// Section "fake_mode" of the dump picks a behaviour:
//   ""          the normal set
//   "slow"      the same in 20 steps of 15 ms, progress 5, 10, ... 100
//   "hang"      like slow but 200 steps of 50 ms (for interrupting the host)
//   "no_root"   no root.xml
//   "bad_xml"   data.xml not well-formed
//   "doctype"   data.xml with a document type declaration and an entity
//   "odd_names" data.xml also lists names that are not plain or not written
//   "bad_descr" the parameter description holds byte 0x98 (no windows-1251
//               character), so it is not well-formed
//   "bad_xsl"   also a style sheet "sheet.XSL" that is not well-formed
//   "own_sign"  the kit writes a sign.txt of its own
//   "bad_frame_early" a frame file that is not well-formed, written and
//               closed first, then the rest like "slow"
//   "rewrite_frames" frame files written and closed first with other
//               content (one of the same length, one not well-formed), then
//               after the pause of "slow" rewritten in place and through a
//               copy renamed over it: the set ends up as the normal one
//   "big"       fram.bin of 5 MiB
//   "fail"      _dll_generate_files returns false, with no cause recorded
//   "fail_nospace" returns false with the cause ENOSPC recorded for data.xml
//               (nothing written)
//   "fail_after_bad_xml" a frame file that is not well-formed written
//               early, then an empty data.xml and a root.xml cut short;
//               returns false with ENOSPC recorded for root.xml
//   "fail_odd_cause" returns false; _dll_get_output_error gives an error
//               number no system knows and a name with terminal escapes
//   "fail_negative_cause" returns false; _dll_get_output_error gives -5
//   "pipe_noise" writes the head of a cause with a name far too long into
//               descriptor 3 (the host's pipe in its kit process), then
//               converts normally
//   "crash"     aborts (SIGABRT) halfway through
//   "exit"      calls exit(3) halfway through
//   "orphan"    leaves a process behind that keeps the kit's descriptors
//               open for 20 s, then aborts
//   "stuck"     stops without progress and without writing, for 60 s
//   "wait"      makes the file the environment variable FAKE_KIT_NOTE
//               names, waits until it is removed (60 s at most: a test
//               that never lets it go ends its wait for the run) and
//               writes the normal set: a test acts while the run converts
//   "many"      2000 operating-data frame files instead of two
//   "many_term" the same and 10000 small files besides; then a process
//               left behind sends SIGTERM to the host as soon as the host
//               opens root.xml (the kit having ended), so that the cleanup
//               removes the files while the host still reads them
//   "replace_dump", "rewrite_dump", "truncate_dump" change the dump at
//               the path in the environment variable FAKE_KIT_DUMP once the
//               frame files are written: a copy with its last byte changed
//               renamed over it, that byte changed in place, or the dump
//               cut to half its size; "replace_dump_naming" replaces it in
//               _dll_get_qvd_name; after a replacement the kit writes into the
//               file named by FAKE_KIT_RECORD whether the path it was given
//               still leads to "the same dump" or to "another dump"
//               ("rewrite_dump" records the same, comparing all the bytes
//               the kit reads before and after the change)
//   "dump_mtime" writes into the file named by FAKE_KIT_RECORD the
//               modification time (seconds) of the dump by the path the
//               kit was given
//   "huge_member" also leaves huge.bin of 4 GiB (a sparse file)
//   "too_many"  also leaves 70000 small files pad_NNNNN.bin
//   "replace_dump_late" like "many", then a process left behind replaces
//               the dump as "replace_dump" does as soon as the host opens
//               root.xml (the kit having ended)
//   "crash_set" raises SIGSEGV in _dll_set_qvb_name
//   "crash_name" raises SIGSEGV in _dll_get_qvd_name
//   "hang_name" sleeps for 60 s in _dll_get_qvd_name
//   "sigpipe"   also writes sigpipe.txt: "default" or "ignored", the
//               kit's process's disposition of SIGPIPE
//   "fifo_frame" also leaves a FIFO tpchr_0003.xml, opened for writing and
//               closed as a frame file would be
//   "fifo_other" also leaves a FIFO notes.fifo
//   "link_member" also leaves a symbolic link link.txt to /etc/hostname
//   "folder_member" also leaves a folder sub
// Section "fake_name" replaces the crane number in the proposed name.
//
// Like a real kit it records the first file it cannot write whole (errno
// and path), returns false then, and gives the record through
// _dll_get_output_error.
//
// Built with FAKE_KIT_NO_PROGRESS it lacks _dll_get_progress; built with
// FAKE_KIT_NO_OUTPUT_ERROR it lacks _dll_get_output_error; built with
// FAKE_KIT_LOAD_FAULT it crashes or hangs while it is loaded (see LoadFault).
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "note_wait.h"

namespace {

char g_dump_path[1024];
std::atomic<int> g_progress{0};
// The first output file that could not be written.
int g_error = 0;
std::string g_error_path;

void Fail(const std::string& path, int error) {
    if (g_error != 0) return;
    g_error = error ? error : EIO;
    g_error_path = path;
}

// Finds a section; returns its data (at most max bytes) or "" when absent.
std::string ReadSection(const char* wanted, std::size_t max = 1 << 20) {
    std::FILE* f = std::fopen(g_dump_path, "rb");
    if (!f) return {};
    std::string out;
    std::fseek(f, 7, SEEK_SET);
    for (;;) {
        int len = std::fgetc(f);
        if (len == EOF) break;
        char name[256] = {};
        unsigned char size[4];
        if (std::fread(name, 1, std::size_t(len), f) != std::size_t(len) || std::fread(size, 1, 4, f) != 4) break;
        const std::uint32_t n = size[0] | (size[1] << 8) | (size[2] << 16) | (std::uint32_t(size[3]) << 24);
        if (std::strlen(name) == std::size_t(len) && std::strcmp(name, wanted) == 0) {
            out.resize(n < max ? n : max);
            out.resize(std::fread(out.data(), 1, out.size(), f));
            break;
        }
        if (std::fseek(f, long(n), SEEK_CUR) != 0) break;
    }
    std::fclose(f);
    return out;
}

void WriteFile(const std::string& prefix, const char* name, const std::string& content) {
    const std::string path = prefix + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Fail(path, errno);
    if (std::fwrite(content.data(), 1, content.size(), f) != content.size() || std::fflush(f) != 0) Fail(path, errno);
    if (std::fclose(f) != 0) Fail(path, errno);
}

std::string Hex(const std::string& bytes, std::size_t from, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = from; i < bytes.size() && i < from + count; ++i) {
        out += digits[std::uint8_t(bytes[i]) >> 4];
        out += digits[std::uint8_t(bytes[i]) & 15];
    }
    return out;
}

std::string FrameFile(const std::string& tpchr, std::size_t part, const char* eol) {
    std::string s = std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?>") + eol + "<Frames>" + eol;
    for (int i = 0; i < 3; ++i)
        s += "\t<Frame DT=\"2014/01/10 08:0" + std::to_string(i) + ":00\"><Par ID=\"1\">" +
             Hex(tpchr, part * 24 + std::size_t(i) * 8, 8) + "</Par></Frame>" + eol;
    return s + "</Frames>" + eol;
}

// Dies of SIGSEGV, as a kit that crashes does (past a handler of a
// sanitizer, which would end the process with an exit status instead).
[[noreturn]] void Crash() {
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
    std::abort();
}

std::string ReadWhole(const char* path) {
    std::string bytes;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// Changes the dump as mode says (see above), through its own path.
void ChangeDump(const std::string& mode) {
    const char* path = std::getenv("FAKE_KIT_DUMP");
    if (!path || mode.find("_dump") == std::string::npos) return;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return;
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    if (bytes.empty()) return;
    bytes.back() = char(bytes.back() ^ 1);
    if (mode == "replace_dump" || mode == "replace_dump_naming") {
        const std::string before = ReadSection("tpchr");
        const std::string copy = std::string(path) + ".new";
        WriteFile(copy, "", bytes);
        std::rename(copy.c_str(), path);
        // Whether the kit, reading by the path it was given, still reads the
        // dump it began with.
        if (const char* record = std::getenv("FAKE_KIT_RECORD"))
            WriteFile(record, "", ReadSection("tpchr") == before ? "the same dump" : "another dump");
    } else if (mode == "rewrite_dump") {
        const std::string before = ReadWhole(g_dump_path);
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd >= 0 && ::pwrite(fd, bytes.data() + bytes.size() - 1, 1, off_t(bytes.size() - 1)) != 1) Fail(path, errno);
        if (fd >= 0) ::close(fd);
        if (const char* record = std::getenv("FAKE_KIT_RECORD"))
            WriteFile(record, "", ReadWhole(g_dump_path) == before ? "the same dump" : "another dump");
    } else if (mode == "truncate_dump" && ::truncate(path, off_t(bytes.size() / 2)) != 0) {
        Fail(path, errno);
    }
}

// Forks a process that runs action once root.xml is opened in dir (by the
// host, once the kit has ended), and ends; it gives up without acting
// after timeout_ms (-1: never).
template <typename Action>
void AfterRootIsOpened(const char* dir, int timeout_ms, Action action) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch >= 0) ::inotify_add_watch(watch, dir, IN_OPEN);
    if (::fork() == 0) {
        ::close(3);  // the pipe to the host
        alignas(inotify_event) char buf[4096];
        for (bool opened = false; !opened && watch >= 0;) {
            pollfd pfd{watch, POLLIN, 0};
            if (::poll(&pfd, 1, timeout_ms) <= 0) ::_exit(0);
            const ssize_t n = ::read(watch, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                if (ev->len > 0 && std::strcmp(ev->name, "root.xml") == 0) opened = true;
                at += ssize_t(sizeof(inotify_event) + ev->len);
            }
        }
        action();
        ::_exit(0);
    }
    if (watch >= 0) ::close(watch);
}

} // namespace

#ifdef FAKE_KIT_LOAD_FAULT
// Loading the library runs this: environment variable FAKE_KIT_LOAD_FAULT
// "crash" raises SIGSEGV, "hang" sleeps for 60 s.
__attribute__((constructor)) static void LoadFault() {
    const char* fault = std::getenv("FAKE_KIT_LOAD_FAULT");
    if (fault && std::strcmp(fault, "crash") == 0) Crash();
    if (fault && std::strcmp(fault, "hang") == 0) std::this_thread::sleep_for(std::chrono::seconds(60));
}
#endif

extern "C" __attribute__((visibility("default"))) char* _dll_set_qvb_name(const char* path) {
    std::snprintf(g_dump_path, sizeof g_dump_path, "%s", path);
    if (ReadSection("fake_mode", 64) == "crash_set") Crash();
    return g_dump_path;
}

extern "C" __attribute__((visibility("default"))) void _dll_get_qvd_name(char* out) {
    const std::string mode = ReadSection("fake_mode", 64);
    if (mode == "crash_name") Crash();
    if (mode == "hang_name") std::this_thread::sleep_for(std::chrono::seconds(60));
    if (mode == "replace_dump_naming") ChangeDump(mode);
    std::string number = ReadSection("fake_name", 64);
    if (number.empty()) number = "0815";
    // "Тест №" in windows-1251.
    std::string name = "\xD2\xE5\xF1\xF2 \xB9" + number + " 2014.03.28 04-36.qvd";
    std::memcpy(out, name.c_str(), name.size() + 1);
}

#ifndef FAKE_KIT_NO_PROGRESS
extern "C" __attribute__((visibility("default"))) int _dll_get_progress() { return g_progress.load(); }
#endif

#ifndef FAKE_KIT_NO_OUTPUT_ERROR
extern "C" __attribute__((visibility("default"))) int _dll_get_output_error(char* path, int room) {
    const std::string mode = ReadSection("fake_mode", 64);
    std::string name = g_error_path;
    int error = g_error;
    if (mode == "fail_odd_cause") error = 100000, name = std::string(g_dump_path) + "\x1B]0;owned\x07" + std::string(5000, 'x');
    if (mode == "fail_negative_cause") error = -5;
    if (path && room > 0) {
        const std::size_t n = name.size() < std::size_t(room) - 1 ? name.size() : std::size_t(room) - 1;
        std::memcpy(path, name.data(), n);
        path[n] = 0;
    }
    return error;
}
#endif

extern "C" __attribute__((visibility("default"))) bool _dll_generate_files(const char* dir) {
    g_progress = 0;
    g_error = 0;
    g_error_path.clear();
    const std::string prefix = dir;
    const std::string mode = ReadSection("fake_mode", 64);
    const std::string tpchr = ReadSection("tpchr");
    if (mode == "fail" || mode == "fail_odd_cause" || mode == "fail_negative_cause") return false;
    if (mode == "fail_nospace") {
        Fail(prefix + "data.xml", ENOSPC);
        return false;
    }
    if (mode == "pipe_noise") {
        const unsigned char noise[] = {0xFD, 28, 0, 0, 0, 0xFF, 0xFF, 'x', 'y', 'z'};
        if (::write(3, noise, sizeof noise) < 0) return false;
    }
    if (mode == "fail_after_bad_xml") {
        WriteFile(prefix, "tpchr_0001.xml", "<?xml version=\"1.0\"?>\r\n<Frames><Frame>");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        WriteFile(prefix, "data.xml", "");
        WriteFile(prefix, "root.xml", "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Dev");
        Fail(prefix + "root.xml", ENOSPC);
        return false;
    }
    if (mode == "orphan") {
        if (::fork() == 0) {
            ::sleep(20);
            ::_exit(0);
        }
        std::abort();
    }
    if (mode == "stuck") {
        g_progress = 7;
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    if (mode == "wait") {
        if (const char* note = std::getenv("FAKE_KIT_NOTE")) qvx::test::WaitWhileNoted(note, 60000);
    }

    if (mode == "bad_frame_early") WriteFile(prefix, "tpchr_0001.xml", "<?xml version=\"1.0\"?>\r\n<Frames><Frame></Frames>\r\n");
    if (mode == "rewrite_frames") {
        std::string same_length = FrameFile(tpchr, 0, "\r\n");
        for (auto& c : same_length)
            if (c >= '0' && c <= '9') c = c == '9' ? '0' : char(c + 1);
        WriteFile(prefix, "tpchr_0001.xml", same_length);
        WriteFile(prefix, "tpchr_0002.xml", "<Frames>\r\n");
    }

    int steps = 1, pause_ms = 0;
    if (mode == "slow" || mode == "bad_frame_early" || mode == "rewrite_frames") steps = 20, pause_ms = 15;
    if (mode == "hang") steps = 200, pause_ms = 50;
    for (int i = 1; i <= steps; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        g_progress = i * 100 / steps;
    }

    // Frame files: CR LF in the first two, bare LF in the overload file
    // (digested byte for byte, so its line ends matter).
    if (mode != "bad_frame_early") WriteFile(prefix, "tpchr_0001.xml", FrameFile(tpchr, 0, "\r\n"));
    if (mode == "rewrite_frames") {
        WriteFile(prefix, "tpchr_0002.xml$", FrameFile(tpchr, 1, "\r\n"));
        std::rename((prefix + "tpchr_0002.xml$").c_str(), (prefix + "tpchr_0002.xml").c_str());
    } else {
        WriteFile(prefix, "tpchr_0002.xml", FrameFile(tpchr, 1, "\r\n"));
    }
    WriteFile(prefix, "tp_0001.xml", FrameFile(tpchr, 2, "\n"));
    ChangeDump(mode);
    const bool many = mode == "many" || mode == "many_term" || mode == "replace_dump_late";
    std::string many_list;
    for (int i = 3; many && i <= 2000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "tpchr_%04d.xml", i);
        WriteFile(prefix, name, FrameFile(tpchr, std::size_t(i % 3), "\r\n"));
        many_list += std::string("\t\t<File fname=\"") + name + "\" BeginDT=\"2014/01/10 08:06:00\" EndDT=\"2014/01/10 08:08:00\" DTformat=\"yyyy/MM/dd hh:mm:ss\"/>\r\n";
    }

    std::string data = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
    if (mode == "doctype")
        data += "<!DOCTYPE Data [<!ENTITY e SYSTEM \"file:///etc/hostname\"><!ENTITY n \"tpchr_0001.xml\">]>\r\n";
    data += "<Data>\r\n\t<TableList>\r\n\t\t<LLItable Title=\"\xCE\xE1\xF9\xE8\xE5\">\r\n"
            "\t\t\t<Item name=\"\xCC\xEE\xF2\xEE\xF7\xE0\xF1\xFB\" val=\"1234.5\"/>\r\n\t\t</LLItable>\r\n\t</TableList>\r\n";
    data += "\t<DataFileList>\r\n"
            "\t\t<File fname=\"tpchr_0001.xml\" BeginDT=\"2014/01/10 08:00:00\" EndDT=\"2014/01/10 08:02:00\" DTformat=\"yyyy/MM/dd hh:mm:ss\"/>\r\n"
            "\t\t<File fname=\"tpchr_0002.xml\" BeginDT=\"2014/01/10 08:03:00\" EndDT=\"2014/01/10 08:05:00\" DTformat=\"yyyy/MM/dd hh:mm:ss\"/>\r\n";
    if (mode == "doctype") data += "\t\t<File fname=\"&n;\"/>\r\n";
    data += many_list;
    if (mode == "odd_names")
        data += "\t\t<File fname=\"../outside.xml\"/>\r\n\t\t<File fname=\"sub/x.xml\"/>\r\n"
                "\t\t<File fname=\"missing_0009.xml\"/>\r\n\t\t<File fname=\"sign.txt\"/>\r\n"
                "\t\t<File fname=\"tpchr_0001.xml\"/>\r\n\t\t<File fname=\"\"/>\r\n";
    data += "\t</DataFileList>\r\n\t<RstFileList>\r\n"
            "\t\t<File fname=\"tp_0001.xml\" BeginDT=\"2014/01/10 08:00:00\" EndDT=\"2014/01/10 08:00:00\" DTformat=\"yyyy/MM/dd hh:mm:ss\"/>\r\n"
            "\t</RstFileList>\r\n";
    // No line end after the last line: the digest is of the line-normalised text.
    data += mode == "bad_xml" ? "</Dat>" : "</Data>";
    WriteFile(prefix, "data.xml", data);
    if (mode == "crash") std::abort();
    if (mode == "exit") std::exit(3);

    if (mode != "no_root")
        WriteFile(prefix, "root.xml",
                  "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Device>\n"
                  "\t<KranName val=\"\xCA\xD1-55713\">\xCD\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5</KranName>\n"
                  "\t<devOpTime BeginDT=\"2014/01/10 08:00:00\" EndDT=\"2014/01/10 08:05:00\" DTformat=\"yyyy/MM/dd hh:mm:ss\"/>\n"
                  "\t<flDevParamDescr fname=\"999-01.xml\"/>\n\t<flDevData fname=\"data.xml\"/>\n"
                  "\t<flDevReport fname=\"std_report.xml\"/>\n</Device>\n");
    WriteFile(prefix, "999-01.xml",
              std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Pribor Mdf=\"") +
                  (mode == "bad_descr" ? "TEST\x98" : "TEST") + "\">\r\n</Pribor>\r\n");
    if (mode == "bad_xsl")
        WriteFile(prefix, "sheet.XSL",
                  "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                  "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\r\n"
                  "<xsl:template match=\"/\"><td>A & B</td></xsl:template>\r\n</xsl:stylesheet>\r\n");
    WriteFile(prefix, "std_report.xml",
              "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<report>\r\n\t<template/>\r\n</report>\r\n");
    WriteFile(prefix, "event.txt", "\xD1\xEE\xE1\xFB\xF2\xE8\xE5 1\r\n");
    if (mode == "own_sign") WriteFile(prefix, "sign.txt", "AAAA");

    // A memory image: pseudo-random bytes that hardly compress.
    std::string fram(mode == "big" ? (5u << 20) : 4096u, '\0');
    std::uint32_t x = 12345;
    for (auto& c : fram) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x >> 24);
    }
    WriteFile(prefix, "fram.bin", fram);
    if (mode == "sigpipe") {
        struct sigaction sa {};
        sigaction(SIGPIPE, nullptr, &sa);
        WriteFile(prefix, "sigpipe.txt", sa.sa_handler == SIG_IGN ? "ignored" : "default");
    }
    // What no kit should leave among its files.
    if (mode == "fifo_frame" && ::mkfifo((prefix + "tpchr_0003.xml").c_str(), 0644) == 0) {
        const int fd = ::open((prefix + "tpchr_0003.xml").c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    if (mode == "fifo_other") ::mkfifo((prefix + "notes.fifo").c_str(), 0644);
    if (mode == "link_member" && ::symlink("/etc/hostname", (prefix + "link.txt").c_str()) != 0) Fail(prefix + "link.txt", errno);
    if (mode == "folder_member") ::mkdir((prefix + "sub").c_str(), 0755);
    if (mode == "dump_mtime") {
        struct stat st {};
        const char* record = std::getenv("FAKE_KIT_RECORD");
        if (record && ::stat(g_dump_path, &st) == 0) WriteFile(record, "", std::to_string(st.st_mtime));
    }
    if (mode == "huge_member") {
        const std::string huge = prefix + "huge.bin";
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, off_t(4) << 30) != 0) Fail(huge, errno);
        if (fd >= 0) ::close(fd);
    }
    for (int i = 0; mode == "too_many" && i < 70000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "pad_%05d.bin", i);
        WriteFile(prefix, name, "x");
    }
    if (mode == "replace_dump_late") {
        // Once the kit has ended: when the host opens root.xml.
        AfterRootIsOpened(dir, 20000, [] { ChangeDump("replace_dump"); });
    }
    if (mode == "many_term") {
        for (int i = 0; i < 10000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "pad_%05d.bin", i);
            WriteFile(prefix, name, "x");
        }
        const pid_t host = ::getppid();
        // Only the host opens root.xml from now on.
        AfterRootIsOpened(dir, -1, [host] { ::kill(host, SIGTERM); });
    }
    g_progress = 100;
    return g_error == 0;
}
