// The host's pieces on their own: kit file names and kit choice, the
// settings file, the dump check, the command line, data.xml reading and the
// texts shown on a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "cleanup.h"
#include "command_line.h"
#include "cp1251_text.h"
#include "dump_probe.h"
#include "file_util.h"
#include "folder_lock.h"
#include "held_dump.h"
#include "host_error.h"
#include "host_test_util.h"
#include "ini_file.h"
#include "kit_catalog.h"
#include "new_file_access.h"
#include "output_target.h"
#include "progress.h"
#include "sign_digest.h"
#include "sign_list.h"
#include "stale_temporaries.h"
#include "temporaries.h"

// flock as the C library's, but that a try without waiting on a new
// temporary can be made to find the lock taken, as when another run's
// check for stale temporaries holds it at that moment.
namespace {
std::atomic<int> g_flock_busy_tries{0};
// Locks as a file system gives them: this machine's own, NFS's (an
// exclusive lock only through a descriptor open for writing, so none on a
// folder: EBADF), or none at all (a network file system without its lock
// service: ENOLCK).
enum class Locks { kLocal, kNfs, kNone };
std::atomic<Locks> g_locks{Locks::kLocal};
// Called once at the next exclusive lock, before it is taken.
std::function<void()> g_before_next_lock;
// A file system that refuses the sticky bit on a file (as some network
// file systems do): fchmod fails with EPERM then.
std::atomic<bool> g_refuse_sticky_files{false};
}
extern "C" int fchmod(int fd, mode_t mode) {
    struct stat st {};
    if (g_refuse_sticky_files && (mode & S_ISVTX) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        errno = EPERM;
        return -1;
    }
    return int(::syscall(SYS_fchmod, fd, mode));
}
extern "C" int flock(int fd, int operation) {
    if ((operation & LOCK_EX) && g_before_next_lock) std::exchange(g_before_next_lock, nullptr)();
    if ((operation & LOCK_NB) && g_flock_busy_tries > 0) {
        --g_flock_busy_tries;
        errno = EWOULDBLOCK;
        return -1;
    }
    if (g_locks == Locks::kNone && !(operation & LOCK_UN)) {
        errno = ENOLCK;
        return -1;
    }
    struct stat st {};
    if (g_locks == Locks::kNfs && (operation & LOCK_EX) &&
        ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY || (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)))) {
        errno = EBADF;
        return -1;
    }
    return int(::syscall(SYS_flock, fd, operation));
}

namespace qvx::host::test {
namespace {

using qvx::test::Bytes;
using qvx::test::DumpBuilder;

template <typename F>
int ExitCodeOf(F&& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e.code();
    }
    return kExitOk;
}

// ---- kit file names and the choice of a kit ---------------------------------

struct KitNameCase {
    const char* file;
    bool valid;
    int id, ver;
};

TEST(HostKitFileName, ParsesNumbersByValue) {
    const KitNameCase cases[] = {
        {"qvb004_01_VTK500_14.so", true, 4, 1},
        {"qvb002_041_VTK500_40.so", true, 2, 41},
        {"qvb002_04_VTK500_40.so", true, 2, 4},
        {"qvb011_05_MRDA620.so", true, 11, 5},
        {"qvb008_01_VTK500_30_11_201.so", true, 8, 1},
        {"qvb4_1_short.so", true, 4, 1},
        {"qvb004_01.so", true, 4, 1},
        {"qvb65535_65535_X.so", true, 65535, 65535},
        {"qvb65536_01_X.so", false, 0, 0},
        {"qvb000004_01_X.so", false, 0, 0},   // more digits than a u16 needs
        {"libqvb004_01_VTK500_14.so", false, 0, 0},
        {"qvb004_01_VTK500_14.so.1", false, 0, 0},
        {"qvb004_01_VTK500_14.dll", false, 0, 0},
        {"qvb004-01_VTK500_14.so", false, 0, 0},
        {"qvb004_xx_VTK.so", false, 0, 0},
        {"qvb_01_VTK.so", false, 0, 0},
        {"qvb004_01_.so", false, 0, 0},
        {"qvb004_01X.so", false, 0, 0},
        {"qvb.so", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto parsed = ParseKitFileName(c.file);
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(parsed->format_id, c.id);
            EXPECT_EQ(parsed->format_ver, c.ver);
        }
    }
}

TEST(HostKitChoice, PicksTheKitOfTheDumpsFormat) {
    ScratchDir kits;
    for (const char* f : {"qvb002_04_VTK500_40.so", "qvb002_041_VTK500_40.so", "qvb004_01_VTK500_14.so",
                          "qvb004_02_VTK500_14.so", "qvb011_05_MRDA620.so", "libqvb007_01_X.so",
                          "qvb007_01_X.txt", "readme.txt"})
        WriteFile(kits / f, "");
    ::mkdir((kits / "qvb009_01_DIR.so").c_str(), 0755);  // a folder is no kit
    struct Case { int id, ver; const char* kit; int code; };
    const Case cases[] = {
        {2, 4, "qvb002_04_VTK500_40.so", kExitOk},
        {2, 41, "qvb002_041_VTK500_40.so", kExitOk},
        {4, 1, "qvb004_01_VTK500_14.so", kExitOk},
        {4, 2, "qvb004_02_VTK500_14.so", kExitOk},
        {11, 5, "qvb011_05_MRDA620.so", kExitOk},
        {4, 3, nullptr, kExitUnknownFormat},
        {7, 1, nullptr, kExitUnknownFormat},
        {9, 1, nullptr, kExitUnknownFormat},
        {2, 410, nullptr, kExitUnknownFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatLabel(std::uint16_t(c.id), std::uint16_t(c.ver)));
        std::string found;
        EXPECT_EQ(ExitCodeOf([&] { found = FindKitForFormat(kits.path(), std::uint16_t(c.id), std::uint16_t(c.ver)); }),
                  c.code);
        if (c.kit) {
            EXPECT_EQ(found, kits / c.kit);
        }
    }
}

TEST(HostKitChoice, TwoKitsOfOneFormatAreRefusedByName) {
    ScratchDir kits;
    WriteFile(kits / "qvb004_01_VTK500_14.so", "");
    WriteFile(kits / "qvb4_1_OTHER.so", "");
    try {
        FindKitForFormat(kits.path(), 4, 1);
        FAIL() << "no error";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), kExitUnknownFormat);
        EXPECT_NE(std::string(e.what()).find("qvb4_1_OTHER.so"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("--kit"), std::string::npos) << e.what();
    }
}

// A kit forced with --kit for a dump of another format (by the numbers of
// its file name) converts, with a warning naming both formats.
TEST(HostKitChoice, AForcedKitOfAnotherFormatIsNamed) {
    struct Case {
        const char* kit;
        int id, ver;
        std::vector<std::string> warning;  // parts of the warning; none: no warning
    };
    const Case cases[] = {
        {"/k/qvb004_01_VTK500_14.so", 4, 1, {}},
        {"qvb004_01_VTK500_14.so", 4, 1, {}},
        {"/k/qvb002_041_VTK500_40.so", 2, 41, {}},
        {"/k/kits_qvb002_041_second/qvb002_041_VTK500_40.so", 2, 41, {}},
        {"/k/qvb4_1_short.so", 4, 1, {}},
        {"/k/qvb004_01_VTK500_14.so", 4, 2,
         {"the kit qvb004_01_VTK500_14 is for format 004-01, the dump has format 004-02", "004-02.xml"}},
        {"/k/qvb002_041_VTK500_40.so", 2, 4, {"is for format 002-41, the dump has format 002-04", "002-04.xml"}},
        {"/k/qvb011_05_MRDA620.so", 4, 1, {"is for format 011-05, the dump has format 004-01"}},
        {"/k/mykit.so", 4, 1, {"the kit mykit does not name its format", "qvbNNN_VV_*.so", "format 004-01"}},
        {"/k/qvb004_01_VTK500_14.dll", 4, 1, {"does not name its format"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kit) + " " + FormatLabel(std::uint16_t(c.id), std::uint16_t(c.ver)));
        const auto warning = ForcedKitWarning(c.kit, std::uint16_t(c.id), std::uint16_t(c.ver));
        ASSERT_EQ(warning.has_value(), !c.warning.empty()) << warning.value_or("");
        for (const auto& part : c.warning) EXPECT_NE(warning->find(part), std::string::npos) << *warning;
    }
}

TEST(HostKitChoice, MissingKitsFolder) {
    EXPECT_EQ(ExitCodeOf([] { FindKitForFormat("/nonexistent/kits", 4, 1); }), kExitKitMissing);
}

TEST(HostKitChoice, ForcedKitByNameOrPath) {
    ScratchDir kits;
    WriteFile(kits / "qvb004_01_VTK500_14.so", "");
    EXPECT_EQ(ResolveForcedKit("qvb004_01_VTK500_14", kits.path()), kits / "qvb004_01_VTK500_14.so");
    EXPECT_EQ(ResolveForcedKit("qvb004_01_VTK500_14.so", kits.path()), kits / "qvb004_01_VTK500_14.so");
    EXPECT_EQ(ResolveForcedKit(kits / "qvb004_01_VTK500_14.so", "/nonexistent"), kits / "qvb004_01_VTK500_14.so");
    for (const std::string& bad : std::vector<std::string>{"qvb004_02_VTK500_14", "..", ".", kits / "nothing.so"})
        EXPECT_EQ(ExitCodeOf([&] { ResolveForcedKit(bad, kits.path()); }), kExitKitMissing) << bad;
}

// ---- settings ---------------------------------------------------------------

TEST(HostSettings, SignatureKeyAndSaltFromTheIniFile) {
    const std::string key = "0123456789abcdef0123456789ABCDEF";
    const std::string salt = "saltsaltsaltsaltsaltsaltsaltsalt";
    const std::string dk(kDefaultSignKey), ds(kDefaultSignSalt);
    struct Case { std::string text; std::string key, salt; int code; };
    const std::vector<Case> cases = {
        {"", dk, ds, kExitOk},
        {"[SIGNATURE]\nKey=" + key + "\nSalt=" + salt + "\n", key, salt, kExitOk},
        {"\xEF\xBB\xBF[signature]\r\nkey = " + key + "  \r\nSALT=" + salt + "\r\n", key, salt, kExitOk},
        {"[Signature]\nKEY=\"" + key.substr(0, 30) + "\"\n", "\"" + key.substr(0, 30) + "\"", ds, kExitOk},  // quotes count
        {"[Signature]\nKEY=\"" + key + "\"\n", "", "", kExitSettings},
        {"; comment\n# another\n[OTHER]\nKey=" + key + "\n[SIGNATURE]\nSalt=" + salt + "\n", dk, salt, kExitOk},
        {"[SIGNATURE]\nKey=" + key + "\nKey=" + salt + "\n", key, ds, kExitOk},     // first one wins
        {"[SIGNATURE]\nKey=short\n", "", "", kExitSettings},
        {"[SIGNATURE]\nSalt=" + salt + "x\n", "", "", kExitSettings},
        {"[SIGNATURE]\nKey=\n", "", "", kExitSettings},
        // A header is a line holding its bracketed name alone: a key line
        // that begins with one stays in its own section.
        {"[INTERFACE]\n[SIGNATURE]DataGrid=20,74\nKey=" + key + "\n", dk, ds, kExitOk},
        {"[SIGNATURE] x\nKey=" + key + "\n", dk, ds, kExitOk},
        {"  [ SIGNATURE ]  \nKey=" + key + "\n", key, ds, kExitOk},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(dir / "qvbconv.ini", c.text);
        SignSettings s;
        ASSERT_EQ(ExitCodeOf([&] { s = LoadSignSettings(dir / "qvbconv.ini", true); }), c.code);
        if (c.code == kExitOk) {
            EXPECT_EQ(s.key, c.key);
            EXPECT_EQ(s.salt, c.salt);
        }
    }
}

// Key and Salt are 32 characters as Quarvex3 reads them from the same file:
// UTF-8 when the file is valid UTF-8, else windows-1251; blanks around the
// value dropped (the no-break space too), quotes kept; the bytes signed with
// are the windows-1251 ones, and a character windows-1251 lacks is refused.
TEST(HostSettings, KeyAndSaltAreCountedInCharacters) {
    const std::string letters = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";  // 32 letters, 64 bytes in UTF-8
    const std::string letters_1251 = qvx::test::cp1251(letters);
    const std::string half = "АБВГДЕЖЗИЙКЛМНОП";  // 16 letters, 32 bytes in UTF-8
    const std::string ascii = "0123456789abcdef0123456789ABCDEF";
    const std::string ds(kDefaultSignSalt);
    struct Case {
        const char* what;
        std::string text;
        std::string key;       // expected key bytes (windows-1251)
        std::string message;   // for a refusal
    };
    const std::vector<Case> cases = {
        {"Cyrillic key, UTF-8 file", "[SIGNATURE]\nKey=" + letters + "\n", letters_1251, ""},
        {"Cyrillic key, UTF-8 file with BOM", "\xEF\xBB\xBF[SIGNATURE]\r\nKey=" + letters + "\r\n", letters_1251, ""},
        {"Cyrillic key, windows-1251 file", "[SIGNATURE]\nKey=" + letters_1251 + "\n", letters_1251, ""},
        {"16 Cyrillic letters are 16 characters", "[SIGNATURE]\nKey=" + half + "\n", "",
         "Key must be exactly 32 characters, found 16"},
        {"64 windows-1251 letters are 64 characters", "[SIGNATURE]\nKey=" + letters_1251 + letters_1251 + "\n", "",
         "found 64"},
        {"a character windows-1251 lacks", "[SIGNATURE]\nKey=" + ascii.substr(0, 31) + "ā\n", "",
         "Key holds a character that windows-1251 lacks"},
        {"windows-1251 byte 0x98, no character", "[SIGNATURE]\nKey=" + ascii.substr(0, 31) + "\x98\n", "",
         "windows-1251 lacks"},
        {"no-break spaces around the value, UTF-8", "[SIGNATURE]\nKey=\xC2\xA0" + ascii + "\xC2\xA0\n", ascii, ""},
        {"no-break spaces around the value, windows-1251", "[SIGNATURE]\nKey=\xA0" + ascii + "\xA0\n", ascii, ""},
        {"no-break spaces around a windows-1251 value", "[SIGNATURE]\nKey=\xA0" + letters_1251 + "\xA0\n", letters_1251, ""},
        {"other white space around the value", "[SIGNATURE]\nKey=\x0B\x0C" + ascii + " \t\x0B\n", ascii, ""},
        {"white space around names", "[\xC2\xA0SIGNATURE\xE3\x80\x80]\n\xE2\x80\x83Key\xC2\xA0=" + ascii + "\n", ascii, ""},
        {"names in other case", "[signature]\nKEY=" + ascii + "\n", ascii, ""},
        {"Kelvin sign in the key name", "[SIGNATURE]\n\xE2\x84\xAA" "ey=" + ascii + "\n", ascii, ""},
        {"blanks inside the value count", "[SIGNATURE]\nKey=" + ascii.substr(0, 15) + "  " + ascii.substr(0, 15) + "\n",
         ascii.substr(0, 15) + "  " + ascii.substr(0, 15), ""},
        {"quotes are part of the value", "[SIGNATURE]\nKey=\"" + ascii + "\"\n", "",
         "found 34 (the quotes count: Quarvex3 reads them as part of the value)"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "q.ini", c.text);
        try {
            const SignSettings s = LoadSignSettings(dir / "q.ini", true);
            EXPECT_EQ(c.message, "");
            EXPECT_EQ(s.key, c.key);
            EXPECT_EQ(s.salt, ds);
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), kExitSettings);
            EXPECT_NE(c.message, "") << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(HostSettings, BadLengthMessageNamesTheKey) {
    ScratchDir dir;
    WriteFile(dir / "q.ini", "[SIGNATURE]\nSalt=abc\n");
    try {
        LoadSignSettings(dir / "q.ini", true);
        FAIL();
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("Salt must be exactly 32 characters, found 3"), std::string::npos) << e.what();
    }
}

TEST(HostSettings, MissingFileIsAnErrorOnlyWhenNamed) {
    const SignSettings s = LoadSignSettings("/nonexistent/qvbconv.ini", false);
    EXPECT_EQ(s.key, kDefaultSignKey);
    EXPECT_EQ(s.salt, kDefaultSignSalt);
    EXPECT_EQ(ExitCodeOf([] { LoadSignSettings("/nonexistent/qvbconv.ini", true); }), kExitSettings);
}

// ---- the dump check -----------------------------------------------------------

TEST(HostDumpProbe, ReadsFormatAndRefusesBrokenContainers) {
    ScratchDir dir;
    const Bytes good = DumpBuilder().section("x", Bytes(3, 1)).format("\xCE\xCD\xCA-140", 4, 2).format("LATER", 9, 9).bytes();
    struct Case { const char* what; Bytes bytes; int code; const char* message; };
    Bytes cut_data = good;
    cut_data.pop_back();
    Bytes cut_head = DumpBuilder().format("A", 1, 1).bytes();
    cut_head.insert(cut_head.end(), {5, 't', 'p'});
    const std::vector<Case> cases = {
        {"good", good, kExitOk, ""},
        {"header only", Bytes(7, 0), kExitDump, "no \"format\" section"},
        {"shorter than the header", Bytes(5, 0), kExitDump, "shorter than the 7-byte header"},
        {"last section cut", cut_data, kExitDump, "truncated: section \"format\""},
        {"section head cut", cut_head, kExitDump, "section head at offset"},
        {"format too short", DumpBuilder().section("format", Bytes(35, 0)).bytes(), kExitDump, "35 bytes, 36 expected"},
        {"format is a prefix only", DumpBuilder().section("formatx", Bytes(36, 0)).bytes(), kExitDump, "no \"format\""},
        {"huge length", DumpBuilder().raw({6, 'f', 'o', 'r', 'm', 'a', 't', 0xFF, 0xFF, 0xFF, 0xFF}).bytes(), kExitDump,
         "declares 4294967295 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "d.qvb";
        WriteFile(path, std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()));
        try {
            const DumpFormat f = ProbeDump(path);
            ASSERT_EQ(c.code, kExitOk);
            EXPECT_EQ(f.format_id, 4);
            EXPECT_EQ(f.format_ver, 2);
            EXPECT_EQ(f.system_name, "\xCE\xCD\xCA-140");
            EXPECT_EQ(f.section_count, 3u);
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(ExitCodeOf([&] { ProbeDump(dir / "absent.qvb"); }), kExitDump);
    EXPECT_EQ(ExitCodeOf([&] { ProbeDump(dir.path()); }), kExitDump);
}

// A file that is no dump at all (a text, a PDF, an archive given in its
// place): its bytes break off as sections before any "format" section, and
// the message says it is not a dump rather than a truncated one.
TEST(HostDumpProbe, AFileThatIsNoDumpIsNamedSo) {
    ScratchDir dir;
    auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    Bytes zip = bytes(std::string_view("PK\x03\x04\x14\x00\x00\x00\x08\x00\x8a\x5c\x7b\x58", 14));
    zip.resize(600, 0x5A);
    struct Case { const char* what; Bytes bytes; const char* message; };
    const std::vector<Case> cases = {
        {"text", bytes("notes of the crane inspection\nall fine, see the log of the day\n"), "not a dump"},
        {"PDF", bytes("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"), "not a dump"},
        {"archive", zip, "not a dump"},
        {"a text shorter than the header", bytes("notes\n"), "not a dump"},
        // A log archive (a .qvd) given as the dump is named so.
        {"archive, named so", zip, "not a dump: it is an archive (ZIP), such as a converted log (.qvd)"},
        {"empty archive, named so", bytes(std::string_view("PK\x05\x06" "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22)),
         "not a dump: it is an archive (ZIP)"},
        {"an empty file", Bytes(), "not a dump"},
        // A dump cut short stays one.
        {"dump cut in its format section",
         [] {
             Bytes b = DumpBuilder().format("A", 1, 1).bytes();
             b.pop_back();
             return b;
         }(),
         "truncated: section \"format\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "d.qvb";
        WriteFile(path, std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()));
        try {
            ProbeDump(path);
            ADD_FAILURE() << "taken for a dump";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), kExitDump);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// Bytes and read calls of this process so far.
struct IoCounts {
    std::uint64_t rchar = 0, syscr = 0;
};

IoCounts ProcessIo() {
    IoCounts io;
    std::istringstream in(ReadFile("/proc/self/io"));
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "rchar:") io.rchar = value;
        if (key == "syscr:") io.syscr = value;
    }
    return io;
}

// Writes bytes at offset into path (created when missing); what lies
// between the old end and offset is a hole.
void WriteAt(const std::string& path, const Bytes& bytes, std::uint64_t offset) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(offset)), ssize_t(bytes.size()));
    ::close(fd);
}

void Truncate(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

// In the section chain a zero byte is an empty name length, and five of them
// are an empty section: runs of zeros (padding, holes of a sparse file) are
// runs of empty sections. The results and messages are those of walking them
// section by section; holes are stepped over without reading them. Zeros
// that reach the end of the file end the chain there, also where they end
// inside a head (padding of a copied dump), as the kits' lookup ends there.
TEST(HostDumpProbe, ZeroRunsAreRunsOfEmptySections) {
    const Bytes good = DumpBuilder().section("x", Bytes(3, 1)).format("\xCE\xCD\xCA-140", 4, 2).format("LATER", 9, 9).bytes();
    const Bytes format_section = [] {
        Bytes b = DumpBuilder().format("AFTER", 7, 3).bytes();
        return Bytes(b.begin() + 7, b.end());
    }();
    const std::uint64_t g = good.size();
    constexpr std::uint64_t kHole = 5u << 20;  // 5 MiB: whole empty sections
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        int code;
        std::string message;        // for a failure
        int id, ver;                // for a success
        std::uint32_t sections;
        bool hole_unread = false;   // the bytes read stay far below the file's size
    };
    auto bytes_then_zeros = [](Bytes b, std::size_t zeros) {
        b.resize(b.size() + zeros, 0);
        return b;
    };
    auto plain = [](Bytes b) {
        return [b](const std::string& path) { WriteFile(path, std::string(b.begin(), b.end())); };
    };
    const Bytes header(7, 0);
    const std::vector<Case> cases = {
        {"zero tail of whole sections", plain(bytes_then_zeros(good, 5000)), kExitOk, "", 4, 2, 3 + 1000},
        // Padding that ends inside a head of zeros ends the chain, as the
        // kits' lookup ends there.
        {"zero tail ending inside a head", plain(bytes_then_zeros(good, 5003)), kExitOk, "", 4, 2, 3 + 1000},
        {"zero tail shorter than a head", plain(bytes_then_zeros(good, 3)), kExitOk, "", 4, 2, 3},
        {"one zero byte after the sections", plain(bytes_then_zeros(good, 1)), kExitOk, "", 4, 2, 3},
        {"zero tail of 4096 bytes", plain(bytes_then_zeros(good, 4096)), kExitOk, "", 4, 2, 3 + 819},
        {"zero tail, then a head cut short by a byte", plain([&] { Bytes b = bytes_then_zeros(good, 3); b.push_back(1); return b; }()),
         kExitDump, "the section head at offset " + std::to_string(g) + " runs past the end of the file", 0, 0, 0},
        {"zero tail, then a head cut short", plain([&] { Bytes b = bytes_then_zeros(good, 10); b.push_back(1); return b; }()),
         kExitDump, "the section head at offset " + std::to_string(g + 10) + " runs past the end of the file", 0, 0, 0},
        {"zeros of whole sections before the format", plain([&] {
             Bytes b = bytes_then_zeros(header, 100);
             b.insert(b.end(), format_section.begin(), format_section.end());
             return b;
         }()),
         kExitOk, "", 7, 3, 21},
        {"zeros of no whole section before the format", plain([&] {
             Bytes b = bytes_then_zeros(header, 7);
             b.insert(b.end(), format_section.begin(), format_section.end());
             return b;
         }()),
         // At 12: the sixth zero is the name length, the seventh and "\6fo" the data length.
         kExitDump, "section \"\" at offset 12 declares 1868957184 bytes, only " +
                        std::to_string(7 + 7 + format_section.size() - 17) + " follow", 0, 0, 0},
        {"nothing but zeros", plain(bytes_then_zeros(header, 500)), kExitDump, "no \"format\" section", 0, 0, 0},
        {"nothing but zeros, the last head cut", plain(bytes_then_zeros(header, 504)), kExitDump,
         "no \"format\" section", 0, 0, 0},
        {"a hole after the sections", [&](const std::string& path) { plain(good)(path); Truncate(path, g + kHole); },
         kExitOk, "", 4, 2, std::uint32_t(3 + kHole / 5), true},
        {"a hole after the sections, ending inside a head",
         [&](const std::string& path) { plain(good)(path); Truncate(path, g + kHole + 2); }, kExitOk, "", 4, 2,
         std::uint32_t(3 + kHole / 5), true},
        {"a hole, then the format", [&](const std::string& path) { WriteAt(path, format_section, 7 + kHole); },
         kExitOk, "", 7, 3, std::uint32_t(kHole / 5 + 1), true},
        {"a hole, then zeros, then the format",
         [&](const std::string& path) {
             WriteAt(path, bytes_then_zeros(Bytes(), 4096 * 5), 7 + kHole);
             WriteAt(path, format_section, 7 + kHole + 4096 * 5 + 5);
         },
         kExitOk, "", 7, 3, std::uint32_t((kHole + 4096 * 5 + 5) / 5 + 1), true},
        {"a hole, then a format one byte off",
         [&](const std::string& path) { WriteAt(path, format_section, 7 + kHole + 1); }, kExitDump,
         "section \"\" at offset " + std::to_string(7 + kHole) + " declares 1919903238 bytes", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir / "d.qvb";
        c.make(path);
        const IoCounts before = ProcessIo();
        try {
            const DumpFormat f = ProbeDump(path);
            ASSERT_EQ(c.code, kExitOk);
            EXPECT_EQ(f.format_id, c.id);
            EXPECT_EQ(f.format_ver, c.ver);
            EXPECT_EQ(f.section_count, c.sections);
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        if (c.hole_unread) {
            EXPECT_LT(ProcessIo().rchar - before.rchar, kHole / 4) << "the hole was read";
        }
    }
}

// A dump followed by megabytes of zeros is read in large pieces, twice at
// most: by the look at its chain before the copy (which leaves the run of
// empty sections out) and, without a lease, by the check of the copy
// against the dump (the probe reads the snapshot's holes without reading
// them).
TEST(HostDumpProbe, AZeroTailIsReadOnceByTheCopyAndOnceByItsCheck) {
    ScratchDir dir;
    Bytes b = DumpBuilder().format("A", 4, 1).bytes();
    constexpr std::size_t kTail = 5u << 21;  // whole empty sections
    b.resize(b.size() + kTail, 0);
    WriteFile(dir / "d.qvb", std::string(b.begin(), b.end()));
    const IoCounts before = ProcessIo();
    const DumpFormat f = ProbeDump(dir / "d.qvb");
    const IoCounts after = ProcessIo();
    EXPECT_EQ(f.format_id, 4);
    EXPECT_EQ(f.section_count, 1 + kTail / 5);
    EXPECT_LE(after.rchar - before.rchar, 2 * kTail + (1u << 20));
    EXPECT_LE(after.syscr - before.syscr, 1000u);
}

// A dump made of holes but for its section heads: the format section of
// 004-01, then sections whose data are holes (PadWithHoleSections).
void SparseDump(const std::string& path, std::uint64_t section_bytes, std::uint64_t tail = 0) {
    const Bytes start = DumpBuilder().format("A", 4, 1).bytes();
    WriteFile(path, std::string(start.begin(), start.end()));
    PadWithHoleSections(path, section_bytes, tail);
}

// A file that is no dump is found so by its first section heads, before
// anything of it is copied: however long it is, only the bytes around
// those heads are read.
TEST(HostDumpProbe, AFileThatIsNoDumpIsRefusedBeforeAnythingIsCopied) {
    constexpr std::size_t kLength = 16 << 20;
    auto long_text = [] {
        std::string s;
        while (s.size() < kLength) s += "notes of the crane inspection, all fine, see the log of the day\n";
        return s;
    };
    auto archive = [] {
        std::string s("PK\x03\x04\x14\x00\x00\x00\x08\x00\x8a\x5c\x7b\x58", 14);
        s.resize(kLength, 'Z');
        return s;
    };
    auto sections_without_format = [] {
        DumpBuilder b;
        for (int i = 0; i < 16; ++i) b.section("x", Bytes(1 << 20, 0x5A));
        const Bytes bytes = b.bytes();
        return std::string(bytes.begin(), bytes.end());
    };
    struct Case { const char* what; std::function<std::string()> bytes; const char* message; };
    const Case cases[] = {
        {"a long text", long_text, "not a dump (no \"format\" section before its sections break off)"},
        {"an archive", archive, "not a dump: it is an archive"},
        {"one byte", [] { return std::string("Q"); }, "not a dump (1 byte, shorter than the 7-byte header)"},
        {"sections without a format", sections_without_format, "no \"format\" section"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "d.qvb";
        WriteFile(path, c.bytes());
        const IoCounts before = ProcessIo();
        try {
            ProbeDump(path);
            ADD_FAILURE() << "taken for a dump";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), kExitDump);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_LT(ProcessIo().rchar - before.rchar, 2u << 20) << "the file was copied before it was refused";
    }
}

// No kit reads more of a dump than kLargestDump bytes of sections: a dump
// whose header and sections hold that much is taken (and, of holes, costs
// nothing), one byte more is refused before anything is copied. Runs of
// empty sections (zeros, holes) after the sections do not count.
TEST(HostDumpProbe, ADumpLargerThanAnyKitReadsIsRefusedBeforeItIsCopied) {
    struct Case { const char* what; std::uint64_t section_bytes, tail; bool taken; };
    const Case cases[] = {
        {"the largest", kLargestDump, 0, true},
        {"the largest, then a hole of 1.25 GiB", kLargestDump, std::uint64_t(5) << 28, true},
        {"one byte more", kLargestDump + 1, 0, false},
        {"a hundred bytes more", kLargestDump + 100, 0, false},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "d.qvb";
        ::unlink(path.c_str());
        SparseDump(path, c.section_bytes, c.tail);
        const IoCounts before = ProcessIo();
        try {
            const HeldDump dump(path);
            const DumpFormat f = ProbeDump(dump);
            EXPECT_TRUE(c.taken) << "taken";
            EXPECT_EQ(f.format_id, 4);
            EXPECT_EQ(f.section_bytes, c.section_bytes);
            EXPECT_EQ(dump.size(), c.section_bytes + c.tail);
        } catch (const HostError& e) {
            EXPECT_FALSE(c.taken) << e.what();
            EXPECT_EQ(e.code(), kExitDump);
            EXPECT_NE(std::string(e.what()).find("too large: its sections hold " + std::to_string(c.section_bytes) +
                                                 " bytes, more than any kit reads (" + std::to_string(kLargestDump) + ")"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_LT(ProcessIo().rchar - before.rchar, 4u << 20) << "the holes were read";
    }
}

// A dump that a writer holds open (a copying tool, an editor, "sleep 60
// >>dump") gets no read lease; as long as nothing is written, it is copied
// all the same, checked against the dump read once more, and the snapshot
// holds the dump.
TEST(HostHeldDump, ADumpHeldOpenForWritingIsCopiedWhenNothingIsWritten) {
    struct Case { const char* what; int flags; bool other_process; };
    const Case cases[] = {
        {"open for appending", O_WRONLY | O_APPEND, false},
        {"open for writing", O_WRONLY, false},
        {"open for reading and writing", O_RDWR, false},
        {"open for appending in another process", O_WRONLY | O_APPEND, true},
    };
    ScratchDir dir;
    const std::string path = dir / "d.qvb";
    FakeDump().save(path);
    const std::string bytes = ReadFile(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int writer = ::open(path.c_str(), c.flags | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        pid_t holder = -1;
        if (c.other_process) {
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            holder = ::fork();
            if (holder == 0) {
                const int fd = ::open(path.c_str(), c.flags);
                (void)!::write(ready[1], "x", 1);
                ::pause();
                ::_exit(fd >= 0 ? 0 : 1);
            }
            ::close(ready[1]);
            char x;
            ASSERT_EQ(::read(ready[0], &x, 1), 1);
            ::close(ready[0]);
            ::close(writer);
            writer = -1;
        }
        try {
            const HeldDump dump(path);
            std::string taken(bytes.size() + 1, '\0');
            taken.resize(std::size_t(std::max<ssize_t>(0, ::pread(dump.fd(), taken.data(), taken.size(), 0))));
            EXPECT_TRUE(taken == bytes);
            EXPECT_EQ(ProbeDump(dump).format_id, 999);
        } catch (const HostError& e) {
            ADD_FAILURE() << e.what();
        }
        if (writer >= 0) ::close(writer);
        if (holder > 0) {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
        }
    }
}

TEST(HostDumpProbe, SectionNamesInMessagesAreMadePrintable) {
    ScratchDir dir;
    const Bytes b = DumpBuilder().raw({3, 'a', 0x1B, 'c', 9, 0, 0, 0}).bytes();
    WriteFile(dir / "d.qvb", std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    try {
        ProbeDump(dir / "d.qvb");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()).find('\x1B'), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("\"a_c\""), std::string::npos) << e.what();
    }
}

// The dump's identity, taken when it is opened, is compared by the path and
// by the descriptor; every change of the file or of what its name leads to
// is found, and the comparison reads nothing of the dump.
TEST(HostHeldDump, EveryChangeIsFoundAndAnUntouchedDumpIsNotReadAgain) {
    struct Case { const char* what; std::function<void(const std::string&)> change; const char* message; };
    const Case cases[] = {
        {"untouched", [](const std::string&) {}, nullptr},
        {"replaced by another file",
         [](const std::string& p) {
             WriteFile(p + ".new", ReadFile(p));
             ASSERT_EQ(::rename((p + ".new").c_str(), p.c_str()), 0);
         },
         "another file took its name"},
        {"removed", [](const std::string& p) { ::unlink(p.c_str()); }, "it was removed"},
        {"written in place, same size",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_EQ(::pwrite(fd, "\1", 1, 8), 1);
             ::close(fd);
         },
         "it was modified"},
        {"modification time set back",
         [](const std::string& p) {
             struct stat st {};
             ASSERT_EQ(::stat(p.c_str(), &st), 0);
             const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_EQ(::pwrite(fd, "\1", 1, 8), 1);
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::futimens(fd, times), 0);
             ::close(fd);
         },
         "it was modified"},
        {"cut short", [](const std::string& p) { ASSERT_EQ(::truncate(p.c_str(), 20), 0); }, "its size went from "},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / "d.qvb";
        FakeDump().save(path);
        const HeldDump dump(path);
        ProbeDump(dump);
        // The change comes later than the file's last one, in the clock's steps.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.change(path);
        const IoCounts before = ProcessIo();
        const std::uint64_t looking = ProcessIo().syscr - before.syscr;  // the reads of ProcessIo itself
        const IoCounts start = ProcessIo();
        try {
            dump.check_unchanged();
            EXPECT_EQ(c.message, nullptr) << "not found";
        } catch (const HostError& e) {
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_EQ(e.code(), kExitDump);
            EXPECT_NE(std::string(e.what()).find("the dump changed while it was converted (" + std::string(c.message)),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(ProcessIo().syscr - start.syscr, looking) << "the check read something";
    }
}

// ---- temporaries of other runs -------------------------------------------------

// Another run, in a process of its own: it may hold its output folder (as a
// run writing a set there does), and has a temporary there, locked (as the
// archive being written is) or closed (as a member's copy waiting for its
// rename is). It lives until end() or ends at once.
class OtherRun {
public:
    OtherRun(const std::string& folder, bool holds_folder, bool temporary_locked, bool ends_at_once) {
        int ready[2], stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            // A run holds its output folder through the lock file in it.
            const int dir = holds_folder ? ::open((folder + "/.qvbconv-lock").c_str(), O_RDONLY | O_CREAT, 0400) : 0;
            if (holds_folder && ::flock(dir, LOCK_EX) != 0) ::_exit(1);
            const std::string temp = folder + "/.qvbconv-" + std::to_string(::getpid()) + "-AbC123";
            // As a run makes its temporaries: locked, then given their mode.
            const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            if (fd < 0) ::_exit(1);
            if (temporary_locked) ::flock(fd, LOCK_EX);
            if (::fchmod(fd, 01600) != 0) ::_exit(1);
            if (!temporary_locked) ::close(fd);
            char c = 1;
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            if (!ends_at_once) (void)!::read(stop[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        stop_ = stop[1];
        char c;
        if (::read(ready[0], &c, 1) != 1) throw std::runtime_error("the other run did not start");
        ::close(ready[0]);
        temporary_ = folder + "/.qvbconv-" + std::to_string(pid_) + "-AbC123";
        if (ends_at_once) end();
    }
    ~OtherRun() { end(); }
    void end() {
        if (pid_ <= 0) return;
        ::close(stop_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
    const std::string& temporary() const { return temporary_; }

private:
    pid_t pid_ = 0;
    int stop_ = -1;
    std::string temporary_;
};

// A temporary is another run's as long as that run lives and holds its
// temporary or the folder, however old it is; only then is it removed.
TEST(HostStaleTemporaries, RemovedOnlyWhenNoLiveRunHoldsThemOrTheirFolder) {
    struct Case { const char* what; bool holds_folder, locked, ended; bool removed; };
    const Case cases[] = {
        {"a live run's closed copy in the folder it holds", true, false, false, false},
        {"a live run's locked temporary", false, true, false, false},
        {"a live run's locked temporary in the folder it holds", true, true, false, false},
        {"an ended run's temporary", false, false, true, true},
        {"an ended run's locked temporary", false, true, true, true},
        {"an ended run's copy in the folder it held", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        OtherRun other(dir.path(), c.holds_folder, c.locked, c.ended);
        RemoveStaleTemporaries(*OpenFolder(dir.path()), ".qvbconv-");
        EXPECT_EQ(!Exists(other.temporary()), c.removed);
        if (!c.removed) {
            other.end();
            RemoveStaleTemporaries(*OpenFolder(dir.path()), ".qvbconv-");
            EXPECT_FALSE(Exists(other.temporary())) << "removed once the run has ended";
        }
    }
}

// The lock file of a folder being made: kept while a run holds it, removed
// once it is free (a killed run's) when that cannot cost anyone anything:
// the caller's own, empty, without another link. A file of another kind of
// that name is no lock file, and another user's is theirs.
TEST(HostStaleTemporaries, AFolderLockFileIsRemovedOnlyWhenFree) {
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string lock = dir / ".qvbconv-lock-log";
    WriteFile(lock, "");
    WriteFile(dir / ".qvbconv-lock-notes", "not empty");
    WriteFile(dir / ".qvbconv-lock-linked", "");
    ASSERT_EQ(::link((dir / ".qvbconv-lock-linked").c_str(), (dir / "elsewhere").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        WriteFile(dir / ".qvbconv-lock-others", "");
        ASSERT_EQ(::chown((dir / ".qvbconv-lock-others").c_str(), uid_t(kNobody), gid_t(kNogroup)), 0);
    }
    const int held = ::open(lock.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    RemoveStaleTemporaries(*OpenFolder(dir.path()), ".qvbconv-");
    EXPECT_TRUE(Exists(lock)) << "held by a run";
    ::close(held);
    RemoveStaleTemporaries(*OpenFolder(dir.path()), ".qvbconv-");
    EXPECT_FALSE(Exists(lock)) << "free";
    EXPECT_TRUE(Exists(dir / ".qvbconv-lock-notes"));
    EXPECT_TRUE(Exists(dir / ".qvbconv-lock-linked"));
    if (root) {
        EXPECT_TRUE(Exists(dir / ".qvbconv-lock-others"));
    }
}

// ---- a set put into an existing folder ----------------------------------------

// A member that cannot take its place (a folder that is not empty stands
// there, left out of the comparison): the folder keeps its old set whole
// while nothing was replaced, else holds no sign.txt; the message says
// which. Nothing temporary stays.
// The new members' copies in folder, each written whole: "new a" for a.xml.
std::vector<std::unique_ptr<TempFile>> NewMemberCopies(const FolderRef& folder, const std::vector<std::string>& names) {
    std::vector<std::unique_ptr<TempFile>> copies;
    for (const auto& n : names) {
        copies.push_back(std::make_unique<TempFile>(folder, ".qvbconv-"));
        std::fputs(("new " + n.substr(0, 1)).c_str(), copies.back()->stream());
        copies.back()->close(false);
    }
    return copies;
}

TEST(HostFolderCommit, TheOldSetWholeOrNoSignFile) {
    struct Case { const char* what; bool old_sign; const char* blocked; std::map<std::string, std::string> after; const char* message; };
    const Case cases[] = {
        {"all goes well", true, nullptr, {{"a.xml", "new a"}, {"b.xml", "new b"}, {"c.xml", "new c"}, {"sign.txt", "NEW"}}, nullptr},
        {"the first member fails", true, "a.xml", {{"b.xml", "old b"}, {"sign.txt", "OLD"}}, "is left as it was"},
        {"a later member fails", true, "c.xml", {{"a.xml", "new a"}, {"b.xml", "new b"}}, "holds no sign.txt now"},
        {"the first member fails, no old sign.txt", false, "a.xml", {{"b.xml", "old b"}}, "is left as it was"},
        {"a later member fails, no old sign.txt", false, "b.xml", {{"a.xml", "new a"}}, "holds no sign.txt now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        WriteFile(dir / "a.xml", "old a");
        WriteFile(dir / "b.xml", "old b");
        if (c.old_sign) WriteFile(dir / "sign.txt", "OLD");
        if (c.blocked) {
            ::unlink((dir / c.blocked).c_str());
            ::mkdir((dir / c.blocked).c_str(), 0755);
            WriteFile(dir / c.blocked + "/inside", "");
        }
        const std::vector<std::string> names = {"a.xml", "b.xml", "c.xml"};
        {
            const FolderRef folder = OpenFolder(dir.path());
            std::vector<std::unique_ptr<TempFile>> copies = NewMemberCopies(folder, names);
            TempFile sign(folder, ".qvbconv-");
            std::fputs("NEW", sign.stream());
            sign.close(false);
            try {
                CommitFolderSet(folder, names, copies, sign, ".qvbconv-",
                                NewFileAccessIn(folder->fd(), folder->shown()));
                EXPECT_EQ(c.message, nullptr);
            } catch (const HostError& e) {
                EXPECT_EQ(e.code(), kExitOutput);
                ASSERT_NE(c.message, nullptr) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
                EXPECT_NE(std::string(e.what()).find(dir.path()), std::string::npos) << e.what();
            }
        }
        std::map<std::string, std::string> after;
        for (const auto& n : ListDir(dir.path()))
            if (!c.blocked || n != c.blocked) after[n] = ReadFile(dir / n);
        EXPECT_EQ(after, c.after);
    }
}

// What was put at a name of the set while its members were written (after
// the names were checked) is checked again before anything is replaced:
// something other than a regular file, and a file the run may not take
// over (another user's in a sticky folder all may write to, as
// fs.protected_regular has it), are refused with the folder left as it
// was, and what was put there keeps its owner, mode and content. Needs root
// (files of another user).
TEST(HostFolderCommit, WhatWasPutAtANameMeanwhileIsCheckedAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    enum class Put { kNothing, kFile, kFifo, kLink };
    struct Case { const char* what; mode_t folder_mode; int folder_owner; const char* name; Put put; bool refused; };
    const Case cases[] = {
        {"nothing", 01777, 0, "a.xml", Put::kNothing, false},
        {"another user's file at a member's name in a sticky folder all may write to", 01777, 0, "a.xml", Put::kFile,
         true},
        {"another user's sign.txt there", 01777, 0, "sign.txt", Put::kFile, true},
        {"the folder owner's file there", 01777, kNobody, "a.xml", Put::kFile, false},
        {"another user's file in a folder all may write to, not sticky", 0777, 0, "a.xml", Put::kFile, false},
        {"a FIFO at a member's name", 0755, 0, "b.xml", Put::kFifo, true},
        {"a symbolic link as sign.txt", 0755, 0, "sign.txt", Put::kLink, true},
    };
    const std::vector<std::string> names = {"a.xml", "b.xml"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        ::chmod(scratch.path().c_str(), 0755);
        const std::string dir = scratch / "set";
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        WriteFile(dir + "/a.xml", "old a");
        WriteFile(dir + "/b.xml", "old b");
        WriteFile(dir + "/sign.txt", "OLD");
        ASSERT_EQ(::chown(dir.c_str(), uid_t(c.folder_owner), gid_t(c.folder_owner)), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.folder_mode), 0);
        const FolderRef folder = OpenFolder(dir);
        // The names were checked before the members were written.
        CheckFolderMembers(*folder, {"a.xml", "b.xml", "sign.txt"}, scratch / "no dump");
        {
            std::vector<std::unique_ptr<TempFile>> copies = NewMemberCopies(folder, names);
            TempFile sign(folder, ".qvbconv-");
            std::fputs("NEW", sign.stream());
            sign.close(false);
            // Meanwhile: put there by another user.
            const std::string at = dir + "/" + c.name;
            ::unlink(at.c_str());
            if (c.put == Put::kFile) {
                WriteFile(at, "put there meanwhile");
                ASSERT_EQ(::chown(at.c_str(), uid_t(kNobody), gid_t(kNogroup)), 0);
                ASSERT_EQ(::chmod(at.c_str(), 0666), 0);
            } else if (c.put == Put::kFifo) {
                ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
            } else if (c.put == Put::kLink) {
                ASSERT_EQ(::symlink("a.xml", at.c_str()), 0);
            } else {
                WriteFile(at, "old " + std::string(c.name).substr(0, 1));
            }
            const std::string before = AccessState(at);
            const int code = ExitCodeOf([&] {
                CommitFolderSet(folder, names, copies, sign, ".qvbconv-", NewFileAccessIn(folder->fd(), folder->shown()));
            });
            if (c.refused) {
                EXPECT_EQ(code, kExitOutput);
                EXPECT_EQ(AccessState(at), before) << "what was put there keeps its owner and mode";
                std::map<std::string, std::string> left;
                for (const auto& n : ListDir(dir)) {
                    struct stat st {};
                    if (n.find(".qvbconv-") != 0 && ::lstat((dir + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                        left[n] = ReadFile(dir + "/" + n);
                }
                std::map<std::string, std::string> as_it_was = {{"a.xml", "old a"}, {"b.xml", "old b"}, {"sign.txt", "OLD"}};
                if (c.put == Put::kFile) as_it_was[c.name] = "put there meanwhile";
                else as_it_was.erase(c.name);
                EXPECT_EQ(left, as_it_was) << "the folder is left as it was";
            } else {
                EXPECT_EQ(code, kExitOk);
                EXPECT_EQ(ReadFile(dir + "/sign.txt"), "NEW");
                EXPECT_EQ(ReadFile(dir + "/a.xml"), "new a");
            }
        }
        for (const auto& n : ListDir(dir)) EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
    }
}

// The same as each file takes its name: what another user puts at a name
// of the set after that check, while the members take their places, is
// refused, left as it is and never lends a member its owner, mode or access
// list (a sign.txt of another user's, put there in that moment in a sticky
// folder all may write to, made root's sign.txt that user's, mode 0666); the
// folder owner's file, and one in a folder that is not sticky, are replaced
// as before. Needs root (files of another user, the watch that puts the
// file there at the first opening in the folder during the commit).
TEST(HostFolderCommit, WhatIsPutAtANameWhileTheSetTakesItsPlaceIsCheckedToo) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    enum class Put { kFile, kFifo };
    struct Case { const char* what; mode_t folder_mode; int folder_owner; const char* name; Put put; bool refused; };
    const Case cases[] = {
        {"another user's sign.txt in a sticky folder all may write to", 01777, 0, "sign.txt", Put::kFile, true},
        {"another user's file at a new member's name there", 01777, 0, "c.xml", Put::kFile, true},
        {"a FIFO as sign.txt", 0755, 0, "sign.txt", Put::kFifo, true},
        {"a FIFO at a new member's name", 0755, 0, "c.xml", Put::kFifo, true},
        {"the folder owner's sign.txt", 01777, kNobody, "sign.txt", Put::kFile, false},
        {"another user's sign.txt in a folder all may write to, not sticky", 0777, 0, "sign.txt", Put::kFile, false},
    };
    const std::vector<std::string> names = {"a.xml", "b.xml", "c.xml"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        ::chmod(scratch.path().c_str(), 0755);
        const std::string dir = scratch / "set";
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        WriteFile(dir + "/a.xml", "old a");
        WriteFile(dir + "/b.xml", "old b");
        ASSERT_EQ(::chown(dir.c_str(), uid_t(c.folder_owner), gid_t(c.folder_owner)), 0);
        ASSERT_EQ(::chmod(dir.c_str(), c.folder_mode), 0);
        const FolderRef folder = OpenFolder(dir);
        CheckFolderMembers(*folder, {"a.xml", "b.xml", "c.xml", "sign.txt"}, scratch / "no dump");
        const std::string at = dir + "/" + c.name;
        int code = -1;
        struct stat put {};
        {
            std::vector<std::unique_ptr<TempFile>> copies = NewMemberCopies(folder, names);
            TempFile sign(folder, ".qvbconv-");
            std::fputs("NEW", sign.stream());
            sign.close(false);
            const NewFileAccess fresh = NewFileAccessIn(folder->fd(), folder->shown());
            // Put there by another user once the commit has begun (its
            // check is done by then).
            WhenOpenedIn meanwhile(dir, [&](const std::string&) {
                if (c.put == Put::kFifo) {
                    ::mkfifo(at.c_str(), 0666);
                } else if (::mknod(at.c_str(), S_IFREG | 0666, 0) == 0) {
                    (void)!::chown(at.c_str(), uid_t(kNobody), gid_t(kNogroup));
                    ::chmod(at.c_str(), 0666);
                }
                ::lstat(at.c_str(), &put);
                return true;
            });
            if (!meanwhile.ok()) GTEST_SKIP() << "no fanotify watch here: " << std::strerror(errno);
            code = ExitCodeOf([&] { CommitFolderSet(folder, names, copies, sign, ".qvbconv-", fresh); });
            ASSERT_TRUE(meanwhile.acted());
        }
        struct stat now {};
        ASSERT_EQ(::lstat(at.c_str(), &now), 0);
        if (c.refused) {
            EXPECT_EQ(code, kExitOutput);
            EXPECT_TRUE(SameInode(now, put)) << "what was put there stays";
            EXPECT_EQ(now.st_mode, put.st_mode);
            EXPECT_EQ(now.st_uid, put.st_uid);
            if (S_ISREG(now.st_mode)) {
                EXPECT_EQ(ReadFile(at), "");
            }
        } else {
            EXPECT_EQ(code, kExitOk);
            EXPECT_EQ(ReadFile(dir + "/sign.txt"), "NEW");
            EXPECT_EQ(ReadFile(dir + "/c.xml"), "new c");
        }
        // No file of the run is another user's, or open to all to write.
        for (const auto& n : ListDir(dir)) {
            EXPECT_EQ(n.find(".qvbconv-"), std::string::npos) << n;
            struct stat st {};
            const std::string p = dir + "/" + n;
            if (::lstat(p.c_str(), &st) != 0 || (SameInode(st, put) && c.refused)) continue;
            if (c.folder_owner == 0 && (c.folder_mode & S_ISVTX)) {
                EXPECT_EQ(st.st_uid, 0u) << n;
                EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << n;
            }
        }
    }
}

// ---- command line -------------------------------------------------------------

TEST(HostCommandLine, OptionsAndDefaults) {
    const auto cl = ParseCommandLine({"--kit", "qvb004_01_VTK500_14", "d.qvb", "--ini=x.ini", "-o", "out.qvd"}, "/opt/q");
    EXPECT_FALSE(cl.help);
    EXPECT_EQ(cl.options.dump_path, "d.qvb");
    EXPECT_EQ(cl.options.kit, "qvb004_01_VTK500_14");
    EXPECT_EQ(cl.options.output_path, "out.qvd");
    EXPECT_EQ(cl.options.ini_path, "x.ini");
    EXPECT_TRUE(cl.options.ini_required);
    EXPECT_EQ(cl.options.kits_dir, "/opt/q/kits");

    const auto plain = ParseCommandLine({"d.qvb"}, "/opt/q");
    EXPECT_EQ(plain.options.ini_path, "/opt/q/qvbconv.ini");
    EXPECT_FALSE(plain.options.ini_required);
    EXPECT_EQ(ParseCommandLine({"--", "-odd.qvb"}, "/").options.dump_path, "-odd.qvb");
    EXPECT_TRUE(ParseCommandLine({"--help"}, "/").help);
    EXPECT_TRUE(ParseCommandLine({"--version"}, "/").version);
    EXPECT_FALSE(ParseCommandLine({"--help"}, "/").version);
}

// The kits folder: "kits" beside the program (the build layout), else the
// installed one below lib/ of the program's prefix; beside it when neither is there.
TEST(HostCommandLine, KitsFolderBesideOrInstalled) {
    struct Case {
        const char* make;   // folder created below the scratch root, or ""
        const char* expect; // kits folder expected, relative to the root
    };
    const Case cases[] = {
        {"", "bin/kits"},
        {"bin/kits", "bin/kits"},
        {"lib/quarvex/kits", "bin/../lib/quarvex/kits"},
    };
    for (const Case& c : cases) {
        ScratchDir root;
        std::filesystem::create_directories(root / "bin");
        if (*c.make) std::filesystem::create_directories(root / c.make);
        EXPECT_EQ(DefaultKitsDir(root / "bin"), root / c.expect) << c.make;
        EXPECT_EQ(ParseCommandLine({"d.qvb"}, root / "bin").options.kits_dir, root / c.expect) << c.make;
    }
    // Both there: the one beside the program wins.
    ScratchDir both;
    std::filesystem::create_directories(both / "bin/kits");
    std::filesystem::create_directories(both / "lib/quarvex/kits");
    EXPECT_EQ(DefaultKitsDir(both / "bin"), both / "bin/kits");
}

TEST(HostCommandLine, BadCommandLines) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.qvb", "b.qvb"},
        {"a.qvb", "-o"},
        {"a.qvb", "--frobnicate"},
        {"a.qvb", "-o", "x.qvd", "--dir", "d"},
        {"a.qvb", "--name", "-o", "x.qvd"},
        {"a.qvb", "--kit", "a", "--kit", "b"},
        {"a.qvb", "--name=yes"},
        {"a.qvb", "--ini="},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(ExitCodeOf([&] { ParseCommandLine(args, "/"); }), kExitUsage) << joined;
    }
}

TEST(HostPaths, ArchiveBesideTheDump) {
    struct Case { const char* dump; const char* archive; };
    const Case cases[] = {
        {"d.qvb", "d.qvd"},
        {"/x/y/sample-004-01.qvb", "/x/y/sample-004-01.qvd"},
        {"/x/y.z/dump", "/x/y.z/dump.qvd"},
        {"a.b.QVB", "a.b.qvd"},
        {"/x/.hidden", "/x/.hidden.qvd"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceExtension(c.dump, ".qvd"), c.archive) << c.dump;
}

// ---- data.xml -----------------------------------------------------------------

TEST(HostDataXml, FrameFilesOfBothListsInOrder) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data>\r\n"
        "<TableList><LLItable Title=\"\xCE\xE1\xF9\xE8\xE5\"><File fname=\"not_a_list.xml\"/></LLItable></TableList>\r\n"
        "<DataFileList><File fname=\"a_0001.xml\"/><File fname=\"a_0002.xml\"><Month/></File><Other fname=\"x\"/></DataFileList>\r\n"
        "<RstFileList><File fname=\"\xF4\xE0\xE9\xEB.xml\"/><File/></RstFileList>\r\n"
        "<RstFileList/>\r\n</Data>";
    const auto names = FrameFileNames(xml);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "a_0001.xml");
    EXPECT_EQ(names[1], "a_0002.xml");
    EXPECT_EQ(names[2], "\xF4\xE0\xE9\xEB.xml");  // back in windows-1251, as the kit wrote the file
}

TEST(HostDataXml, RefusesMalformedAndDoctypeDocuments) {
    const std::vector<std::string> cases = {
        "<Data><DataFileList></Data>",
        "",
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!DOCTYPE Data [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<Data><DataFileList><File fname=\"&x;\"/></DataFileList></Data>",
        "<?xml version=\"1.0\"?><!DOCTYPE Data SYSTEM \"http://example.invalid/d.dtd\"><Data/>",
        "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><Data><DataFileList><File fname=\"&c;\"/></DataFileList></Data>",
    };
    for (const auto& xml : cases) EXPECT_THROW(FrameFileNames(xml), SignListError) << xml;
}

// ---- texts for the terminal ---------------------------------------------------

TEST(HostTexts, Cp1251AndPrintable) {
    EXPECT_EQ(Cp1251ToUtf8("\xD2\xE5\xF1\xF2 \xB9" "0815 \xA8\xB8"), "Тест №0815 Ёё");
    EXPECT_EQ(Utf8ToCp1251("Тест №0815 Ёё"), std::optional<std::string>("\xD2\xE5\xF1\xF2 \xB9" "0815 \xA8\xB8"));
    EXPECT_EQ(Utf8ToCp1251("日本"), std::nullopt);
    EXPECT_EQ(Utf8ToCp1251("\xFF"), std::nullopt);
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98) continue;  // unassigned in windows-1251
        const std::string one(1, char(b));
        EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(one)), std::optional<std::string>(one)) << b;
    }
    EXPECT_EQ(Printable("a\x1B[2Jb\x7F\tc"), "a_[2Jb__c");
    EXPECT_EQ(Printable("\xC2\x9B" "31m"), "_31m");  // C1 control (CSI)
    EXPECT_EQ(Printable("Тест"), "Тест");
}

TEST(HostTexts, ProgressBar) {
    EXPECT_EQ(RenderProgressBar(0, 10), "[..........]   0%");
    EXPECT_EQ(RenderProgressBar(45, 10), "[####......]  45%");
    EXPECT_EQ(RenderProgressBar(100, 10), "[##########] 100%");
    EXPECT_EQ(RenderProgressBar(250, 4), "[####] 100%");
    EXPECT_EQ(RenderProgressBar(-3, 4), "[....]   0%");
}

} // namespace
} // namespace qvx::host::test

namespace qvx::host::test {
namespace {

// Whether a process other than this one may take the lock on path now.
bool LockFreeFor(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ::_exit(fd >= 0 && ::syscall(SYS_flock, fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A temporary folder or file is locked from the moment it exists, also when
// another run's stale-temporaries check holds its lock for a moment as it is
// made: the run waits for that moment to pass, and holds it from then on.
TEST(HostTemporaries, AreLockedEvenWhenTheirLockIsBusyAtFirst) {
    ScratchDir dir;
    struct Case { const char* what; std::function<std::string()> make; };
    std::optional<TempDir> folder;
    std::optional<TempFile> file;
    const Case cases[] = {
        {"a folder", [&] { folder.emplace(OpenFolder(dir.path()), "qvbconv-"); return dir / folder->name(); }},
        {"a file", [&] { file.emplace(OpenFolder(dir.path()), ".qvbconv-"); return dir / file->name(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_flock_busy_tries = 1;
        const std::string path = c.make();
        g_flock_busy_tries = 0;
        EXPECT_FALSE(LockFreeFor(path)) << path;
    }
}

// A temporary is never taken for an ended run's leftover in the moment
// between its making and its lock: another run of the same user that looks
// for leftovers right then (a run of qvbconv that writes its archive and
// its work folder there, at the temporary's first lock) leaves it alone,
// file or folder.
TEST(HostTemporaries, AreNeverTakenForLeftoversBeforeTheyAreLocked) {
    ScratchDir dir;
    const std::string dump = dir / "other.qvb";
    FakeDump().save(dump);
    struct Case { const char* what; std::function<std::string()> make; };
    std::optional<TempDir> folder;
    std::optional<TempFile> file;
    const Case cases[] = {
        {"a folder", [&] { folder.emplace(OpenFolder(dir.path()), "qvbconv-"); return dir / folder->name(); }},
        {"a file", [&] { file.emplace(OpenFolder(dir.path()), ".qvbconv-"); return dir / file->name(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult other;
        g_before_next_lock = [&] {
            other = RunProgram(QvbconvPath(), {"--kits", TestKitsDir(), dump, "-o", dir / "other.qvd"}, {"TMPDIR=" + dir.path()});
        };
        const std::string path = c.make();
        g_before_next_lock = nullptr;
        EXPECT_EQ(other.code, 0) << other.err;
        EXPECT_TRUE(Exists(path)) << "removed by the other run";
        EXPECT_FALSE(LockFreeFor(path)) << path;
    }
}

// Where the file system refuses the temporaries' mark on a file, a run
// still makes, fills and commits its files, with the modes they are to
// have; only, a leftover of such a run cannot be proven one: the next run
// leaves it and says so.
TEST(HostTemporaries, WhereTheFileSystemRefusesTheMarkARunStillWorks) {
    struct Refusing {
        Refusing() { g_refuse_sticky_files = true; }
        ~Refusing() { g_refuse_sticky_files = false; }
    } refusing;
    ScratchDir dir;
    ::chmod(dir.path().c_str(), 0755);
    std::string left;
    {
        TempFile file(OpenFolder(dir.path()), ".qvbconv-");
        ASSERT_GE(std::fputs("new", file.stream()), 0);
        file.commit("out.xml");
        struct stat st {};
        ASSERT_EQ(::stat((dir / "out.xml").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~ProcessUmask()) << std::oct << (st.st_mode & 07777);
        // One as a killed run leaves it (not removed by its run here).
        TempFile other(OpenFolder(dir.path()), ".qvbconv-");
        left = dir / other.name();
        ASSERT_EQ(::stat(left.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
        ASSERT_EQ(::link(left.c_str(), (dir / "kept").c_str()), 0);
    }
    ASSERT_EQ(::rename((dir / "kept").c_str(), left.c_str()), 0);
    CleanupRegistry::instance().take_notes();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Another run's look for leftovers.
        RemoveStaleTemporaries(*OpenFolder(dir.path()), ".qvbconv-");
        ::_exit(Exists(left) && CleanupRegistry::instance().take_notes().size() == 1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "left, and said";
}

// A temporary file is private (0600, with the sticky bit that marks the
// host's temporaries) until it takes its place: a copy waiting in a shared
// folder is never readable by more users than the file it replaces. Then
// it takes the replaced file's mode (but the sticky bit, which means
// nothing on a file), or, new, the usual one (0666 less the umask), and the
// mark goes.
TEST(HostTemporaries, AFileStaysPrivateUntilItTakesItsPlace) {
    ScratchDir dir;
    const mode_t usual = 0666 & ~ProcessUmask();
    struct Case { const char* what; bool sync; int old_mode; mode_t after; };
    const Case cases[] = {
        {"a new file, synced", true, -1, usual},
        {"a new file, not synced", false, -1, usual},
        {"replacing a private file", false, 0600, 0600},
        {"replacing a file of the owner and its group", true, 0640, 0640},
        // The mark a killed run's file may keep at its final name goes.
        {"replacing a file with the sticky bit", false, 01644, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string final_path = dir / "out.xml";
        ::unlink(final_path.c_str());
        if (c.old_mode >= 0) {
            WriteFile(final_path, "old");
            ASSERT_EQ(::chmod(final_path.c_str(), mode_t(c.old_mode)), 0);
        }
        TempFile file(OpenFolder(dir.path()), ".qvbconv-");
        ASSERT_GE(std::fputs("new", file.stream()), 0);
        file.close(c.sync);
        struct stat st {};
        ASSERT_EQ(::stat((dir / file.name()).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 01600u) << std::oct << (st.st_mode & 07777);
        file.commit("out.xml");
        ASSERT_EQ(::stat(final_path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << (st.st_mode & 07777);
    }
}

// What a new file and a new folder get in a folder, worked out from its
// default access list as the system does it (where the file system makes
// no file without a name to ask), is what touch and mkdir get there, under
// every umask; and what the system gives an unnamed file there, given to a
// private file, makes it the same as touch's. Needs setfacl.
TEST(HostNewFileAccess, IsWhatTouchAndMkdirGetInTheFolder) {
    ScratchDir scratch;
    if (!AccessListsWork(scratch.path())) GTEST_SKIP() << "no setfacl, or no access lists on this file system";
    ::chmod(scratch.path().c_str(), 0755);
    auto list = [](const std::string& path, const char* name) {
        std::string bytes(4096, '\0');
        const ssize_t n = ::lgetxattr(path.c_str(), name, bytes.data(), bytes.size());
        bytes.resize(n > 0 ? std::size_t(n) : 0);
        return bytes;
    };
    auto mode_of = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    const char* const lists[] = {
        nullptr,
        "d:u::rwx,d:g::---,d:o::---",
        "d:u::rwx,d:g::rw-,d:o::---",
        "d:u::rwx,d:g::r-x,d:g:users:rw-,d:m::rwx,d:o::---",
        "d:u::rwx,d:u:nobody:r--,d:g::r-x,d:o::r-x",
        "d:u::r-x,d:u:nobody:rwx,d:g::rwx,d:m::r--,d:o::rwx",
        "d:u::rw-,d:g::r--,d:o::r--",
    };
    for (const char* defaults : lists) {
        for (const mode_t umask : {mode_t(022), mode_t(077), mode_t(002), mode_t(0)}) {
            SCOPED_TRACE(std::string(defaults ? defaults : "no default list") + ", umask " + std::to_string(umask));
            const std::string folder = scratch / "folder";
            RemoveAll(folder);
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            if (defaults) {
                ASSERT_EQ(std::system(("setfacl -m " + std::string(defaults) + " " + folder).c_str()), 0);
            }
            RunOptions options;
            options.umask = int(umask);
            const RunResult made =
                RunProgram("/bin/sh", {"-c", "touch " + folder + "/file && mkdir " + folder + "/sub"}, options);
            ASSERT_EQ(made.code, 0) << made.err;
            const std::string defaults_stored = list(folder, "system.posix_acl_default");
            const NewFileAccess file = InheritedAccess(defaults_stored, 0666, umask);
            EXPECT_EQ(file.mode, mode_of(folder + "/file")) << std::oct << file.mode;
            EXPECT_EQ(file.access_list, list(folder + "/file", "system.posix_acl_access"));
            const NewFileAccess sub = InheritedAccess(defaults_stored, 0777, umask);
            EXPECT_EQ(sub.mode, mode_of(folder + "/sub")) << std::oct << sub.mode;
            EXPECT_EQ(sub.access_list, list(folder + "/sub", "system.posix_acl_access"));
            if (umask != mode_t(ProcessUmask())) continue;
            // As the system answers it in-process, given to a private file.
            const UniqueFd held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(held);
            const NewFileAccess asked = NewFileAccessIn(held.get(), folder);
            EXPECT_EQ(asked, file);
            std::string templ = folder + "/private-XXXXXX";
            const UniqueFd own(::mkostemp(templ.data(), O_CLOEXEC));
            ASSERT_TRUE(own);
            GiveAccess(own.get(), asked, templ);
            EXPECT_EQ(AccessState(templ), AccessState(folder + "/file"));
        }
    }
}

// What was put at the archive's place while the run went on is checked
// again before the archive takes that place: something other than a
// regular file, and a file that the run may not take over (another user's
// in a sticky folder all may write to, as fs.protected_regular has it) are
// refused. Needs root (files of another user).
TEST(HostArchiveTarget, WhatWasPutInItsPlaceMeanwhileIsCheckedAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    struct Case { const char* what; mode_t folder_mode; int folder_owner; int file_owner; bool fifo; bool refused; };
    const Case cases[] = {
        {"nothing", 01777, 0, -1, false, false},
        {"another user's file in a sticky folder all may write to", 01777, 0, kNobody, false, true},
        {"the folder owner's file there", 01777, kNobody, kNobody, false, false},
        {"another user's file in a folder all may write to, not sticky", 0777, 0, kNobody, false, false},
        {"another user's file in a sticky folder its group may write to", 01775, 0, kNobody, false, false},
        {"a FIFO", 0755, 0, 0, true, true},
    };
    ScratchDir scratch;
    ::chmod(scratch.path().c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / "folder";
        RemoveAll(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string target = folder + "/out.qvd";
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(target.c_str(), 0666), 0);
        } else if (c.file_owner >= 0) {
            WriteFile(target, "put there meanwhile");
            ASSERT_EQ(::chown(target.c_str(), uid_t(c.file_owner), gid_t(c.file_owner)), 0);
        }
        ASSERT_EQ(::chown(folder.c_str(), uid_t(c.folder_owner), gid_t(c.folder_owner)), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        const FolderRef held = OpenFolder(folder);
        EXPECT_EQ(ExitCodeOf([&] { CheckArchiveTargetAgain(*held, "out.qvd"); }), c.refused ? kExitOutput : kExitOk);
    }
}

// A process id that no live process has (a child that has ended).
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Only what is provably an ended run's own leftover is removed, on evidence
// no other user can forge: it is the caller's, of the mode the host gives
// its temporaries (the sticky bit, which only the owner may set and no file
// or folder a user keeps has), a file with no other link and its lock free;
// a folder with its lock free and a holder beside it that is the caller's,
// may be written by the caller alone, has no other link, records that very
// folder and whose lock is free. Another user who may rename entries in a
// shared folder can give any file or folder of the caller's a temporary's
// name, and rewrite a file of the caller's they may write (such as a lock
// file, which every writer of the folder may write) into a holder's record.
// What is the caller's and cannot be proven is said, once; another user's
// is never touched nor said (it is theirs to remove). Needs root (files and
// folders of another user).
TEST(HostTemporaries, StaleOnesAreRemovedOnlyWhereTheyAreProvablyAnEndedRunsOwn) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    enum class Holder {
        kNone,
        kNoneYet,           // none, and the folder empty: its run was killed before it made one
        kRecording,         // the caller's, 0644, one link, recording the folder
        kOfAnotherUser,     // another user's
        kOfAnotherFolder,   // recording another folder
        kGroupWritable,     // 0664: its group may write it
        kAnotherLink,       // with a second link
        kALockFile,         // the folder's lock file as a run makes it where all may write (0666)
        kHeld,              // recording it, and its lock held by a live run
    };
    struct Case {
        const char* what;
        int folder_owner;
        mode_t folder_mode;
        bool is_dir;
        mode_t mode;
        int owner;
        Holder holder;
        bool removed, said;
    };
    const Case cases[] = {
        {"a temporary file in the caller's folder", 0, 0755, false, 01600, 0, Holder::kNone, true, false},
        {"a temporary file given its final mode", 0, 0755, false, 01644, 0, Holder::kNone, true, false},
        {"a temporary file where all may rename", 0, 0777, false, 01600, 0, Holder::kNone, true, false},
        {"a temporary file in a sticky folder all may write to", 0, 01777, false, 01600, 0, Holder::kNone, true, false},
        {"a temporary file in another user's folder", kNobody, 0777, false, 01600, 0, Holder::kNone, true, false},
        {"a private file of the caller's given a temporary's name", 0, 0777, false, 0600, 0, Holder::kNone, false, true},
        {"a file of the caller's of another mode given a temporary's name", 0, 0775, false, 0644, 0, Holder::kNone, false,
         true},
        {"another user's temporary file", 0, 0777, false, 01600, kNobody, Holder::kNone, false, false},
        {"another user's private file", 0, 0777, false, 0600, kNobody, Holder::kNone, false, false},
        {"another user's temporary file in a sticky folder", 0, 01777, false, 01600, kNobody, Holder::kNone, false, false},
        {"a temporary folder its holder records", 0, 0755, true, 01700, 0, Holder::kRecording, true, false},
        {"a temporary folder its holder records, where all may rename", 0, 0777, true, 01700, 0, Holder::kRecording, true,
         false},
        {"a temporary folder its holder records, in a sticky folder", 0, 01777, true, 01700, 0, Holder::kRecording, true,
         false},
        {"a temporary folder whose holder a live run holds", 0, 0777, true, 01700, 0, Holder::kHeld, false, false},
        {"a temporary folder without a holder", 0, 0755, true, 01700, 0, Holder::kNone, false, true},
        {"an empty temporary folder without a holder", 0, 0777, true, 01700, 0, Holder::kNoneYet, true, false},
        {"an empty private folder without a holder", 0, 0777, true, 0700, 0, Holder::kNoneYet, false, true},
        {"another user's empty temporary folder", 0, 0777, true, 01700, kNobody, Holder::kNoneYet, false, false},
        {"a private folder without a holder", 0, 0755, true, 0700, 0, Holder::kNone, false, true},
        {"a private folder its holder records", 0, 0777, true, 0700, 0, Holder::kRecording, false, true},
        {"a set given its usual mode, its holder recording it", 0, 0775, true, 02775, 0, Holder::kRecording, false, true},
        {"a holder of another user", 0, 0777, true, 01700, 0, Holder::kOfAnotherUser, false, true},
        {"a holder that records another folder", 0, 0777, true, 01700, 0, Holder::kOfAnotherFolder, false, true},
        {"a holder its group may write", 0, 0775, true, 01700, 0, Holder::kGroupWritable, false, true},
        {"a holder with another link", 0, 0777, true, 01700, 0, Holder::kAnotherLink, false, true},
        {"the folder's lock file rewritten into a holder", 0, 0777, true, 0755, 0, Holder::kALockFile, false, true},
        {"another user's folder its holder records", 0, 0777, true, 01700, kNobody, Holder::kRecording, false, false},
        {"another user's folder in a sticky folder", 0, 01777, true, 01700, kNobody, Holder::kRecording, false, false},
    };
    ScratchDir scratch;
    ::chmod(scratch.path().c_str(), 0755);
    const std::string name = ".qvbconv-" + std::to_string(EndedProcess()) + "-AbCdEf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / "folder";
        RemoveAll(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string left = folder + "/" + name;
        const gid_t group = gid_t(c.owner == kNobody ? kNogroup : 0);
        if (c.is_dir) {
            ASSERT_EQ(::mkdir(left.c_str(), 0700), 0);
            // What a run made in its folder is its own.
            if (c.holder != Holder::kNoneYet) {
                WriteFile(left + "/root.xml", "the owner's own");
                ASSERT_EQ(::chown((left + "/root.xml").c_str(), uid_t(c.owner), group), 0);
            }
        } else {
            WriteFile(left, "the owner's own");
        }
        ASSERT_EQ(::chown(left.c_str(), uid_t(c.owner), group), 0);
        ASSERT_EQ(::chmod(left.c_str(), c.mode), 0);
        const std::string holder = folder + "/.qvbconv-lock-" + name;
        int held = -1;
        if (c.holder != Holder::kNone && c.holder != Holder::kNoneYet) {
            struct stat st {};
            ASSERT_EQ(::stat(c.holder == Holder::kOfAnotherFolder ? folder.c_str() : left.c_str(), &st), 0);
            WriteFile(holder, std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n");
            const int holder_owner = c.holder == Holder::kOfAnotherUser ? kNobody : c.owner;
            ASSERT_EQ(::chown(holder.c_str(), uid_t(holder_owner), gid_t(holder_owner == kNobody ? kNogroup : 0)), 0);
            const mode_t holder_mode = c.holder == Holder::kGroupWritable ? 0664 : c.holder == Holder::kALockFile ? 0666 : 0644;
            ASSERT_EQ(::chmod(holder.c_str(), holder_mode), 0);
            if (c.holder == Holder::kAnotherLink) {
                ASSERT_EQ(::link(holder.c_str(), (scratch / "link").c_str()), 0);
            }
            if (c.holder == Holder::kHeld) {
                held = ::open(holder.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_EQ(::flock(held, LOCK_EX), 0);
            }
        }
        ASSERT_EQ(::chown(folder.c_str(), uid_t(c.folder_owner), gid_t(c.folder_owner == kNobody ? kNogroup : 0)), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        CleanupRegistry::instance().take_notes();
        RemoveStaleTemporaries(*OpenFolder(folder), ".qvbconv-");
        RemoveStaleTemporaries(*OpenFolder(folder), ".qvbconv-");  // said once
        if (held >= 0) ::close(held);
        ::unlink((scratch / "link").c_str());
        EXPECT_EQ(Exists(left), !c.removed);
        if (!c.removed && c.holder != Holder::kNoneYet) {
            EXPECT_EQ(ReadFile(c.is_dir ? left + "/root.xml" : left), "the owner's own") << "nothing of it emptied";
        }
        if (c.holder != Holder::kNone && c.holder != Holder::kNoneYet) {
            EXPECT_EQ(Exists(holder), !c.removed) << "the holder goes with its folder, and only then";
        }
        const auto notes = CleanupRegistry::instance().take_notes();
        EXPECT_EQ(notes.size(), c.said ? 1u : 0u) << (notes.empty() ? "" : notes[0]);
        if (c.said && !notes.empty()) {
            EXPECT_EQ(notes[0].rfind(left + " is a leftover of an ended run that cannot be removed safely: left as it is (", 0),
                      0u)
                << notes[0];
        }
    }
}

// What a run leaves of the caller's in a folder is said once per folder
// and run, in one line with the count, however many there are and however
// often the folder is looked at; another user's are not this run's to say.
// Needs root for the other user's.
TEST(HostTemporaries, WhatIsLeftInAFolderIsSaidInOneLine) {
    struct Case { const char* what; int own, others; const char* said; };
    const Case cases[] = {
        {"one of the caller's", 1, 0, " is a leftover of an ended run that cannot be removed safely: left as it is ("},
        {"300 of the caller's", 300, 0, "300 leftovers of ended runs in "},
        {"300 of another user's", 0, 300, nullptr},
        {"2 of the caller's, 300 of another user's", 2, 300, "2 leftovers of ended runs in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.others > 0 && ::geteuid() != 0) continue;
        ScratchDir scratch;
        ::chmod(scratch.path().c_str(), 0777);
        // Private folders of a temporary's name, as another writer could
        // make or rename them, and no holders.
        std::string first;
        for (int i = 0; i < c.own + c.others; ++i) {
            const std::string path = scratch / (".qvbconv-" + std::to_string(30000 + i) + "-AAAAAA");
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            if (i >= c.own) {
                ASSERT_EQ(::chown(path.c_str(), uid_t(kNobody), gid_t(kNogroup)), 0);
            } else if (first.empty()) {
                first = path;
            }
        }
        CleanupRegistry::instance().take_notes();
        for (int pass = 0; pass < 3; ++pass) RemoveStaleTemporaries(*OpenFolder(scratch.path()), ".qvbconv-");
        const auto notes = CleanupRegistry::instance().take_notes();
        EXPECT_EQ(ListDir(scratch.path()).size(), std::size_t(c.own + c.others)) << "all left";
        if (!c.said) {
            EXPECT_EQ(notes.size(), 0u) << (notes.empty() ? "" : notes[0]);
            continue;
        }
        std::string all;
        for (const auto& n : notes) all += n + "\n";
        ASSERT_EQ(notes.size(), 1u) << all;
        if (c.own == 1) {
            EXPECT_EQ(notes[0].rfind(first + c.said, 0), 0u) << notes[0];
        } else {
            EXPECT_EQ(notes[0].rfind(c.said + scratch.path() + " cannot be removed safely: left as they are (such as ", 0),
                      0u)
                << notes[0];
        }
    }
}

// A leftover folder is emptied only of what its run made: entries of its
// owner, the caller. A folder that another user moved into it (where they
// may write) stays, with what it holds, and so does the leftover, said
// once. Needs root.
TEST(HostTemporaries, ALeftoverIsEmptiedOnlyOfWhatItsRunMade) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    struct Case { const char* what; int inner_owner; bool kept; };
    const Case cases[] = {
        {"another user's folder moved in", kNobody, true},
        {"a third user's folder moved in", kDaemonUser, true},
        {"the caller's own folder (a new set)", 0, false},
    };
    ScratchDir scratch;
    ::chmod(scratch.path().c_str(), 0755);
    const std::string name = ".qvbconv-" + std::to_string(EndedProcess()) + "-AbCdEf";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / "folder";
        RemoveAll(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        const std::string left = folder + "/" + name;
        ASSERT_EQ(::mkdir(left.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(left.c_str(), 01700), 0);
        WriteFile(left + "/root.xml", "the run's own");
        const std::string inner = left + "/inner";
        ASSERT_EQ(::mkdir(inner.c_str(), 0770), 0);
        ASSERT_EQ(::mkdir((inner + "/private").c_str(), 0700), 0);
        WriteFile(inner + "/private/keep.txt", "not the run's");
        for (const std::string& p : {inner + "/private/keep.txt", inner + "/private", inner})
            ASSERT_EQ(::chown(p.c_str(), uid_t(c.inner_owner), gid_t(c.inner_owner == kNobody ? kNogroup : 0)), 0);
        struct stat st {};
        ASSERT_EQ(::stat(left.c_str(), &st), 0);
        const std::string holder = folder + "/.qvbconv-lock-" + name;
        WriteFile(holder, std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n");
        ASSERT_EQ(::chmod(holder.c_str(), 0644), 0);
        CleanupRegistry::instance().take_notes();
        RemoveStaleTemporaries(*OpenFolder(folder), ".qvbconv-");
        RemoveStaleTemporaries(*OpenFolder(folder), ".qvbconv-");  // said once
        EXPECT_EQ(Exists(inner + "/private/keep.txt"), c.kept);
        EXPECT_EQ(Exists(left), c.kept);
        EXPECT_FALSE(Exists(left + "/root.xml")) << "what the run made goes";
        const auto notes = CleanupRegistry::instance().take_notes();
        EXPECT_EQ(notes.size(), c.kept ? 1u : 0u) << (notes.empty() ? "" : notes[0]);
        if (c.kept && !notes.empty()) {
            EXPECT_EQ(notes[0].rfind(left + " is a leftover of an ended run that cannot be removed safely: left as it is", 0),
                      0u)
                << notes[0];
        }
    }
}

// Where the file system takes an exclusive lock only through a descriptor
// open for writing (NFS), or gives no locks at all, a run still makes,
// locks as far as it can and removes its temporaries, and takes its output
// folder's lock (through the lock file opened for writing); it says when it
// could not lock the folder. The leftovers of an ended run are removed
// where their locks can be seen free, and never where they cannot.
TEST(HostLocks, WhereTheFileSystemRefusesALockARunStillWorksAndStaysSafe) {
    struct Case { const char* what; Locks locks; bool folder_locked, leftovers_removed; };
    const Case cases[] = {
        {"an exclusive lock only for writing (NFS)", Locks::kNfs, true, true},
        {"no locks at all", Locks::kNone, false, false},
    };
    struct LocksAsGiven {
        ~LocksAsGiven() { g_locks = Locks::kLocal; }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ::chmod(dir.path().c_str(), 0755);
        ::mkdir((dir / "set").c_str(), 0755);
        // An ended run's leftovers: a file, and a folder its holder records.
        const std::string ended = std::to_string(EndedProcess());
        const std::string file = dir / (".qvbconv-" + ended + "-FiLe00"), folder = dir / (".qvbconv-" + ended + "-FoLd00");
        WriteFile(file, "left");
        ::chmod(file.c_str(), 01600);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 01700), 0);
        WriteFile(folder + "/root.xml", "left");
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        const std::string holder = dir / (".qvbconv-lock-.qvbconv-" + ended + "-FoLd00");
        WriteFile(holder, std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n");
        g_locks = c.locks;
        const FolderRef held = OpenFolder(dir.path());
        std::string made;
        {
            TempDir temporary(held, ".qvbconv-");
            TempFile copy(temporary.folder(), ".qvbconv-");
            made = temporary.name();
            std::fputs("new", copy.stream());
            copy.commit("root.xml");
            for (const char* target : {"set", "newset"}) {
                SCOPED_TRACE(target);
                OutputFolderLock lock(held, target, ".qvbconv-", {});
                EXPECT_EQ(lock.unlocked().empty(), c.folder_locked) << lock.unlocked();
                const std::string lock_file = std::string(target) == "set" ? dir / "set/.qvbconv-lock" : dir / ".qvbconv-lock-newset";
                if (c.folder_locked) {
                    EXPECT_FALSE(LockFreeFor(lock_file)) << "held";
                }
            }
            RemoveStaleTemporaries(*held, ".qvbconv-");
            EXPECT_TRUE(Exists(dir / made)) << "the run's own";
        }
        EXPECT_FALSE(Exists(dir / made)) << "removed by its run";
        EXPECT_FALSE(Exists(dir / (".qvbconv-lock-" + made))) << "its holder too";
        EXPECT_EQ(Exists(file), !c.leftovers_removed);
        EXPECT_EQ(Exists(folder), !c.leftovers_removed);
        EXPECT_EQ(Exists(holder), !c.leftovers_removed);
        g_locks = Locks::kLocal;
        EXPECT_EQ(ListDir(dir / "set"), std::vector<std::string>{}) << "no lock file left";
    }
}

// A lock file may be opened (read and written, as an exclusive lock on NFS
// wants), and so locked, exactly by the users who may write and search the
// folder it lies in: a user who may only read the folder can never hold it
// and block the runs into the folder. Made by root in another user's
// folder, it is that user's. Needs root for the folders of others.
TEST(HostFolderLock, ALockFileIsReadableExactlyByThoseWhoMayWriteItsFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "folders of other users need root";
    struct Case {
        const char* what;
        bool existing;
        mode_t folder_mode;
        int folder_owner, folder_group;
        mode_t lock_mode;
        int lock_owner, lock_group;
    };
    const Case cases[] = {
        {"the caller's folder", true, 0755, 0, 0, 0600, 0, 0},
        {"the caller's folder, a new set", false, 0755, 0, 0, 0600, 0, 0},
        {"a folder its group may write to", true, 0775, 0, 100, 0660, 0, 100},
        {"a sticky folder all may write to, a new set", false, 01777, 0, 0, 0666, 0, 0},
        {"a folder only others may write to", true, 0703, 0, 0, 0606, 0, 0},
        {"a folder its group may write to but not search", true, 0765, 0, 100, 0600, 0, 0},
        {"another user's folder", true, 0755, kNobody, kNogroup, 0600, kNobody, 0},
        {"another user's folder, a new set", false, 0755, kNobody, kNogroup, 0600, kNobody, 0},
    };
    ScratchDir scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / "folder";
        RemoveAll(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), uid_t(c.folder_owner), gid_t(c.folder_group)), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        const std::string lock_file = c.existing ? folder + "/.qvbconv-lock" : folder + "/.qvbconv-lock-set";
        {
            OutputFolderLock lock(OpenFolder(c.existing ? scratch.path() : folder), c.existing ? "folder" : "set",
                                  ".qvbconv-", {});
            EXPECT_EQ(lock.folder_exists(), c.existing);
            struct stat st {};
            ASSERT_EQ(::lstat(lock_file.c_str(), &st), 0) << lock_file;
            EXPECT_EQ(st.st_mode & 07777, c.lock_mode) << std::oct << (st.st_mode & 07777);
            EXPECT_EQ(int(st.st_uid), c.lock_owner);
            EXPECT_EQ(int(st.st_gid), c.lock_group);
        }
        EXPECT_FALSE(Exists(lock_file)) << "removed by the run that held it";
    }
}

// What stands at a lock file's name is used as the lock only when it is a
// lock file the writers of the folder share, and removed (once its run is
// done, or when others may open it too) only when that cannot cost anyone
// anything: the caller's own, empty, without another link. Another user
// may rename any file of the caller's, or of a third user, to that name in
// a folder they may write: it is never emptied or removed, and a run that
// cannot use it says whose it is and who may remove it. Needs root.
TEST(HostFolderLock, AFileAtTheLockFilesNameIsNeverEmptiedOrRemoved) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    struct Case {
        const char* what;
        mode_t folder_mode;
        const char* content;
        mode_t mode;
        int owner;
        bool linked;  // with another link
        bool refused, kept;
    };
    const Case cases[] = {
        {"the caller's empty lock file", 0755, "", 0600, 0, false, false, false},
        {"the caller's file, not empty", 0755, "the caller's data", 0600, 0, false, true, true},
        {"the caller's file others may read, not empty", 0755, "the caller's data", 0644, 0, false, true, true},
        {"the caller's empty file others may read", 0755, "", 0644, 0, false, false, false},
        {"the caller's empty file with another link", 0755, "", 0600, 0, true, false, true},
        {"another user's empty file, where all may write", 0777, "", 0666, kNobody, false, false, true},
        {"another user's empty file others may read", 0755, "", 0644, kNobody, false, true, true},
    };
    ScratchDir scratch;
    ::chmod(scratch.path().c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch / "set";
        RemoveAll(folder);
        ::unlink((scratch / "link").c_str());
        ASSERT_EQ(::mkdir(folder.c_str(), c.folder_mode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        const std::string lock = folder + "/.qvbconv-lock";
        WriteFile(lock, c.content);
        ASSERT_EQ(::chown(lock.c_str(), uid_t(c.owner), gid_t(c.owner == kNobody ? kNogroup : 0)), 0);
        ASSERT_EQ(::chmod(lock.c_str(), c.mode), 0);
        if (c.linked) {
            ASSERT_EQ(::link(lock.c_str(), (scratch / "link").c_str()), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(lock.c_str(), &before), 0);
        std::string refusal;
        try {
            OutputFolderLock held(OpenFolder(scratch.path()), "set", ".qvbconv-", {});
            EXPECT_FALSE(LockFreeFor(lock)) << "held";
        } catch (const FileError& e) {
            refusal = e.what();
        }
        EXPECT_EQ(!refusal.empty(), c.refused) << refusal;
        if (c.refused) {
            EXPECT_EQ(refusal.rfind(lock + " is ", 0), 0u) << refusal;
            EXPECT_NE(refusal.find(c.owner == kNobody ? "nobody" : "root"), std::string::npos) << refusal;
            EXPECT_NE(refusal.find("may remove it"), std::string::npos) << refusal;
        }
        struct stat after {};
        EXPECT_EQ(::stat(lock.c_str(), &after) == 0 && SameInode(before, after), c.kept);
        if (c.kept) {
            EXPECT_EQ(ReadFile(lock), c.content) << "never emptied";
        }
    }
}

// A path in "/" is shown with one slash, and one in the current folder
// without "./", as a path the user gives is.
TEST(HostShownText, ANameInTheRootFolderHasOneSlash) {
    const HeldFolder root(UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), "/");
    EXPECT_EQ("cannot write " + root.shown("tmp") + "/qvbconv-1-AbCdEf: No space",
              "cannot write /tmp/qvbconv-1-AbCdEf: No space");
    const HeldFolder here(UniqueFd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), ".");
    EXPECT_EQ(here.shown("out.qvd"), "out.qvd");
}

// On a file system whose times go by whole seconds (ext4 with 128-byte
// inodes), a dump written in place while its snapshot is taken keeps its
// size and times: the snapshot is still of one dump, or the run fails as
// for a changed dump. The writes start at the start of a second, so that
// they end within it. Needs a loop mount (root).
TEST(HostHeldDump, ASnapshotIsOfOneDumpWhenTheDumpIsWrittenInPlaceWithinOneTick) {
    const CoarseTimesMount card("64M");
    if (!card.skip_reason().empty()) GTEST_SKIP() << card.skip_reason();
    const std::string& mnt = card.path();
    constexpr std::size_t kSize = 8 << 20;
    // Two dumps of one size and chain, one of 'a's, one of 'b's.
    auto dump_of = [](char c) {
        const Bytes start = DumpBuilder().format("A", 4, 1).bytes();
        Bytes b = DumpBuilder().format("A", 4, 1).section("x", Bytes(kSize - start.size() - 6, std::uint8_t(c))).bytes();
        return std::string(b.begin(), b.end());
    };
    const std::string a = dump_of('a'), b = dump_of('b');
    const std::string dump = mnt + "/crane.qvb";
    auto put = [&](const std::string& bytes) {
        const int fd = ::open(dump.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::pwrite(fd, bytes.data() + at, std::min<std::size_t>(1 << 20, bytes.size() - at), off_t(at));
            ASSERT_GT(n, 0);
            at += std::size_t(n);
        }
        ::close(fd);
    };
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::this_thread::sleep_for(std::chrono::nanoseconds(1'020'000'000 - now.tv_nsec));
        put(a);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int i = 0; !done; ++i) put(i % 2 == 0 ? b : a);
            put(a);
        });
        std::string taken, error;
        try {
            const HeldDump held(dump);
            taken.resize(kSize + 1);
            const ssize_t n = ::pread(held.fd(), taken.data(), taken.size(), 0);
            taken.resize(n > 0 ? std::size_t(n) : 0);
        } catch (const HostError& e) {
            error = e.what();
        }
        done = true;
        writer.join();
        if (error.empty()) {
            EXPECT_TRUE(taken == a || taken == b) << "a snapshot of "
                                                  << std::count(taken.begin(), taken.end(), 'a') << " bytes of one dump and "
                                                  << std::count(taken.begin(), taken.end(), 'b') << " of the other";
        } else {
            EXPECT_NE(error.find("the dump changed while it was converted"), std::string::npos) << error;
        }
    }
}

} // namespace
} // namespace qvx::host::test
