// The settings file: the signature key and salt (ini_file).
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <csignal>
#include <sys/stat.h>

#include "cp1251_text.h"
#include "dump_probe.h"
#include "host_error.h"
#include "host_test_util.h"
#include "ini_file.h"
#include "kit_library.h"
#include "output_limits.h"
#include "qvbconv_fixture.h"
#include "sign_digest.h"
#include "sign_list.h"
#include "temporaries.h"

namespace qvx::host::test {
namespace {

// Each case's text is written as qvbconv.ini and loaded with true, meaning the file was named, so
// a missing file would be an error. The key and salt are compared only when the expected code is
// kExitOk; the empty strings in refused cases are never read.
TEST(HostSettings, SignatureKeyAndSaltFromTheIniFile) {
    // Both values are exactly 32 ASCII characters, the length a Key or Salt must have to be
    // accepted.
    const std::string key = "0123456789abcdef0123456789ABCDEF";
    const std::string salt = "saltsaltsaltsaltsaltsaltsaltsalt";
    // These defaults are expected wherever the section or a name is absent, for example in the
    // empty file, or when Key stands only under [OTHER].
    const std::string dk(kDefaultSignKey), ds(kDefaultSignSalt);
    // code is kExitOk or kExitSettings; key and salt matter only in the first case.
    struct Case { std::string text; std::string key, salt; int code; };
    // Names and sections match in any case, and a BOM, CR LF and trailing blanks are dropped.
    // Quotes are kept, so 30 characters in quotes make 32 and pass, while 32 in quotes make 34 and
    // are refused. When Key repeats, the first value stays and the later Key=salt line sets
    // nothing, so Salt keeps its default. "[SIGNATURE] x" is no header, but "  [ SIGNATURE ]  " is
    // one.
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
    // One folder serves every case; each WriteFile replaces the file, so no case sees an earlier
    // one's text.
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(dir / "qvbconv.ini", c.text);
        SignSettings s;
        // ASSERT_EQ ends the test at the first wrong code, since the checks on s that follow would
        // mean nothing then.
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
    // A Cyrillic capital is 2 bytes in UTF-8 but 1 in windows-1251, so letters is 64 bytes holding
    // 32 characters, and letters_1251 is 32 bytes.
    const std::string letters = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";  // 32 letters, 64 bytes in UTF-8
    // The expected key is always these windows-1251 bytes, whichever encoding the file was written
    // in.
    const std::string letters_1251 = qvx::test::cp1251(letters);
    // Counting bytes would accept these 32 bytes; counting characters refuses them with "found
    // 16".
    const std::string half = "АБВГДЕЖЗИЙКЛМНОП";  // 16 letters, 32 bytes in UTF-8
    const std::string ascii = "0123456789abcdef0123456789ABCDEF";
    const std::string ds(kDefaultSignSalt);
    // An empty message means the load must succeed; otherwise it is a piece of the HostError text
    // that must appear.
    struct Case {
        const char* what;
        std::string text;
        std::string key;       // expected key bytes (windows-1251)
        std::string message;   // for a refusal
    };
    // letters_1251 twice is 64 bytes that are not valid UTF-8, so the file is read as windows-1251
    // and holds 64 characters. A lone 0xA0 marks a windows-1251 file, where that byte is the
    // no-break space and is dropped like a blank. In the Kelvin case, that sign stands in for the
    // K of Key and the name still matches. The quoted ascii value is 34 characters.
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
        // No case sets Salt, so every accepted load must keep the default salt. A HostError must
        // carry kExitSettings and the expected text; any other exception escapes and fails the
        // test.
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

// The message names the value that failed, here Salt rather than Key, and counts "abc" as 3
// characters. FAIL() is reached only if nothing was thrown.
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

// With false the file was not named, so a missing one yields the defaults; with true the same path
// ends with kExitSettings.
TEST(HostSettings, MissingFileIsAnErrorOnlyWhenNamed) {
    const SignSettings s = LoadSignSettings("/nonexistent/qvbconv.ini", false);
    EXPECT_EQ(s.key, kDefaultSignKey);
    EXPECT_EQ(s.salt, kDefaultSignSalt);
    EXPECT_EQ(ExitCodeOf([] { LoadSignSettings("/nonexistent/qvbconv.ini", true); }), kExitSettings);
}

// ---- qvbconv as users run it ------------------------------------------------

TEST_F(HostQvbconvTest, IniKeyAndSaltSignTheList) {
    const std::string dump = SaveDump(FakeDump());
    // The names are in mixed case and the lines end in CR LF, as a settings file written on
    // another system might be.
    WriteFile(work / "other.ini", "[signature]\r\nkey=" + kOtherKey + "\r\nSALT=" + kOtherSalt + "\r\n");
    const RunResult r = Run({dump, "--ini", work / "other.ini", "--dir", work / "log"});
    ASSERT_EQ(r.code, 0) << r.err;
    // CheckSignedSet returns the faults it finds, so an empty result means the list verifies with
    // this key and salt.
    EXPECT_TRUE(CheckSignedSet(work / "log", kOtherKey, kOtherSalt).empty());
    EXPECT_FALSE(CheckSignedSet(work / "log", kDefaultSignKey, kDefaultSignSalt).empty());
    // The right salt paired with the default key still fails, so the key from the settings takes
    // part in the check.
    EXPECT_FALSE(CheckSignedSet(work / "log", kDefaultSignKey, kOtherSalt).empty())
        << "only the key of the settings deciphers the list";
}

// The copied program is run without --ini and finds both the kits folder and qvbconv.ini in bin,
// where its copy lives.
TEST_F(HostQvbconvTest, SettingsAndKitsBesideTheProgram) {
    // A copy of the program with its own kits folder and qvbconv.ini.
    const std::string bin = work / "bin";
    ::mkdir(bin.c_str(), 0755);
    ::mkdir((bin + "/kits").c_str(), 0755);
    // The bytes are copied rather than linked, so the program's own location is bin and not its
    // build folder.
    WriteFile(bin + "/qvbconv", ReadFile(QvbconvPath()));
    ::chmod((bin + "/qvbconv").c_str(), 0755);
    ASSERT_EQ(::symlink((TestKitsDir() + "/qvb999_01_TEST.so").c_str(), (bin + "/kits/qvb999_01_TEST.so").c_str()), 0);
    WriteFile(bin + "/qvbconv.ini", "[SIGNATURE]\nKey=" + kOtherKey + "\nSalt=" + kOtherSalt + "\n");
    const std::string dump = SaveDump(FakeDump());
    RunResult r = RunProgram(bin + "/qvbconv", {dump, "--dir", work / "log"}, {"TMPDIR=" + tmp.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(CheckSignedSet(work / "log", kOtherKey, kOtherSalt).empty());

    // "too short" is 9 characters, the space included, so the run stops with kExitSettings and
    // leaves no sample.qvd.
    WriteFile(bin + "/qvbconv.ini", "[SIGNATURE]\nKey=too short\n");
    r = RunProgram(bin + "/qvbconv", {dump}, {"TMPDIR=" + tmp.path()});
    EXPECT_EQ(r.code, kExitSettings);
    EXPECT_NE(r.err.find("Key must be exactly 32 characters, found 9"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(work / "sample.qvd"));
}

} // namespace
} // namespace qvx::host::test
