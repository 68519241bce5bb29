// Quarvex3 and qvbconv read [SIGNATURE] Key and Salt from the same kind of
// INI file. From every file the host takes, it takes the very bytes the
// viewer deciphers sign.txt and digests the members with; a file the viewer
// would read otherwise, the host refuses.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host_error.h"
#include "ini_file.h"
#include "settings_file.h"
#include "sign_list.h"  // the viewer's (its folder comes first)

namespace {

const std::string kAscii = "0123456789abcdef0123456789ABCDEF";
const std::string kSalt = "saltsaltsaltsaltsaltsaltsaltsalt";
const std::string kLetters = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";  // UTF-8, 32 letters
const std::string kLetters1251 =
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC"
    "\xDD\xDE\xDF";

TEST(SignSettingsOfViewerAndHost, TheHostTakesWhatTheViewerReadsOrRefuses) {
    struct Case {
        const char* what;
        std::string text;
        bool host_takes;
    };
    const std::vector<Case> cases = {
        {"plain", "[SIGNATURE]\nKey=" + kAscii + "\nSalt=" + kSalt + "\n", true},
        {"none", "[OTHER]\nKey=" + kAscii + "\n", true},
        {"names in any case, CR LF", "[signature]\r\nkEy = " + kAscii + "\r\nSALT=" + kSalt + "\r\n", true},
        {"first of two wins", "[SIGNATURE]\nKey=" + kAscii + "\n[SIGNATURE]\nKey=" + kSalt + "\n", true},
        {"before any section", "Key=" + kSalt + "\n[SIGNATURE]\nSalt=" + kSalt + "\n", true},
        {"comments", "; Key=x\n# Key=y\n[SIGNATURE]\n;Key=z\n#Key=" + kSalt + "\nKey=" + kAscii + "\n", true},
        {"Cyrillic, UTF-8", "[SIGNATURE]\nKey=" + kLetters + "\n", true},
        {"Cyrillic, UTF-8 with BOM", "\xEF\xBB\xBF[SIGNATURE]\nSalt=" + kLetters + "\n", true},
        {"Cyrillic, windows-1251", "[SIGNATURE]\nKey=" + kLetters1251 + "\n", true},
        {"windows-1251 with Ё and №", "[SIGNATURE]\nKey=\xA8\xB8\xB9" + kAscii.substr(3) + "\n", true},
        {"16 Cyrillic letters, UTF-8", "[SIGNATURE]\nKey=" + kLetters.substr(0, 32) + "\n", false},
        // Not valid UTF-8 as a whole (the comment): each byte is a character.
        {"UTF-8 bytes in a windows-1251 file", "; \xFF\n[SIGNATURE]\nKey=" + kLetters.substr(0, 16) + kLetters.substr(0, 16) + "\n", true},
        {"a character windows-1251 lacks", "[SIGNATURE]\nKey=" + kAscii.substr(0, 31) + "ā\n", false},
        {"byte 0x98", "[SIGNATURE]\nKey=" + kAscii.substr(0, 31) + "\x98\n", false},
        {"no-break spaces, UTF-8", "[SIGNATURE]\nKey=\xC2\xA0" + kAscii + "\xC2\xA0\n", true},
        {"no-break spaces, windows-1251", "[SIGNATURE]\nKey=\xA0" + kLetters1251 + "\xA0\n", true},
        {"ideographic and em spaces", "[\xE3\x80\x80SIGNATURE]\n\xE2\x80\x83Key\xE2\x80\x83=" + kAscii + "\xE3\x80\x80\n", true},
        {"next line character", "[SIGNATURE]\nKey=\xC2\x85" + kAscii + "\n", true},
        {"control white space", "[SIGNATURE]\nKey=\x0B\x0C\t " + kAscii + "\x0B\r\n", true},
        {"a bare CR inside a line", "[SIGNATURE]\nKey=" + kAscii.substr(0, 16) + "\r" + kAscii.substr(0, 15) + "\n", true},
        {"quotes", "[SIGNATURE]\nKey=\"" + kAscii.substr(0, 30) + "\"\n", true},
        {"quotes around 32", "[SIGNATURE]\nKey=\"" + kAscii + "\"\n", false},
        {"Kelvin sign", "[SIGNATURE]\n\xE2\x84\xAA" "ey=" + kAscii + "\n", true},
        {"long s", "[\xC5\xBFIGNATURE]\n\xC5\xBF" "alt=" + kSalt + "\n", true},
        {"dotless i", "[SIGNATURE]\nSalt=" + kSalt + "\n[S\xC4\xB1GNATURE]\nKey=" + kAscii + "\n", true},
        {"an empty value", "[SIGNATURE]\nKey=\n", false},
        {"a NUL inside", "[SIGNATURE]\nKey=" + kAscii.substr(0, 31) + std::string(1, '\0') + "\n", true},
        {"a key without a name", "[SIGNATURE]\n=" + kAscii + "\n", true},
        {"a section without its bracket", "[SIGNATURE\nKey=" + kAscii + "\n", true},
        {"a key line beginning with a bracketed name", "[INTERFACE]\n[SIGNATURE]DataGrid=20,74\nKey=" + kAscii + "\n", true},
        {"text after a header's bracket", "[SIGNATURE] x\nKey=" + kAscii + "\n", true},
        {"a section after a key line beginning with a bracket", "[X]\n[SIGNATURE]x\n[SIGNATURE]\nKey=" + kAscii + "\n", true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + "/q.ini").toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const qvx::TSettingsFile ini(QString::fromStdString(path));
        const qvx::TSignKeys viewer = qvx::TSignKeys::FromSettings(ini);
        try {
            const qvx::host::SignSettings host = qvx::host::LoadSignSettings(path, true);
            EXPECT_TRUE(c.host_takes);
            EXPECT_EQ(host.key, viewer.key);
            EXPECT_EQ(host.salt, viewer.salt);
        } catch (const qvx::host::HostError& e) {
            EXPECT_FALSE(c.host_takes) << e.what();
            EXPECT_EQ(e.code(), qvx::host::kExitSettings);
        }
    }
}

// Both programs read a settings file with one INI reader: every key, not
// only Key and Salt, has the same value for both, or is missing for both.
// Only ';' opens a comment: a key the viewer writes may begin with '#' (the
// column lists are named after a device's title).
TEST(SignSettingsOfViewerAndHost, BothTakeTheSameValueOfEveryKey) {
    struct Case {
        const char* what;
        std::string text;
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    const std::vector<Case> cases = {
        {"a key beginning with '#'", "[INTERFACE]\n#1 DataGrid=0,1,1\n", "INTERFACE", "#1 DataGrid", "0,1,1"},
        {"a key that is '#' alone", "[X]\n # = a \n", "X", "#", "a"},
        {"a key after a '#' line", "[COMMON]\n# note=x\nFont=Arial\n", "COMMON", "Font", "Arial"},
        {"a '#' line holding a key", "[COMMON]\n# note=x\nFont=Arial\n", "COMMON", "# note", "x"},
        {"a header behind '#' is none", "[A]\n#[SIGNATURE]\nKey=v\n", "SIGNATURE", "Key", std::nullopt},
        {"the key of a header behind '#'", "[A]\n#[SIGNATURE]\nKey=v\n", "A", "Key", "v"},
        {"a comment", "[S]\n;k=2\n", "S", ";k", std::nullopt},
        {"a comment after blanks", "[S]\n  ; k=2\n", "S", "; k", std::nullopt},
        {"'=' inside the value", "[S]\nk = a=b \r\n", "S", "k", "a=b"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + "/q.ini").toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        const qvx::TSettingsFile ini(QString::fromStdString(path));
        const bool viewerHas = ini.ValueExists(c.section, c.key);
        EXPECT_EQ(viewerHas, c.value.has_value());
        if (viewerHas) {
            EXPECT_EQ(ini.ReadString(c.section, c.key).toStdString(), *c.value);
        }
        EXPECT_EQ(qvx::host::IniFile::Parse(c.text).value(c.section, c.key), c.value);
    }
}

// A windows-1251 settings file is written anew in UTF-8 once a value holds a
// character that windows-1251 lacks: every line keeps its text and line end,
// so the viewer and the host take the same sign key and salt from it as
// before; a later value that windows-1251 has keeps the file UTF-8.
TEST(SignSettingsOfViewerAndHost, AFileTurnedToUtf8KeepsTheSignKeyAndSalt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = (dir.path() + "/q.ini").toStdString();
    const std::string start = "; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\r\n[SIGNATURE]\r\nKey=" + kLetters1251 +
                              "\r\nSalt=" + kSalt + "\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << start;
    const qvx::host::SignSettings before = qvx::host::LoadSignSettings(path, true);
    ASSERT_EQ(before.key, kLetters1251);

    qvx::TSettingsFile ini(QString::fromStdString(path));
    ASSERT_TRUE(ini.WriteString("History Files", "1", QString::fromUtf8("/home/u/日誌.qvd")));
    const std::string utf8 = QString::fromUtf8("; Настройки\r\n[SIGNATURE]\r\nKey=").toStdString() + kLetters +
                             "\r\nSalt=" + kSalt + "\r\n[History Files]\r\n1=/home/u/日誌.qvd\r\n";
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), utf8);
    ASSERT_TRUE(ini.WriteString("History Files", "2", QString::fromUtf8("/home/u/Журнал.qvd")));
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), utf8 + "2=/home/u/Журнал.qvd\r\n");

    const qvx::TSignKeys viewer = qvx::TSignKeys::FromSettings(qvx::TSettingsFile(QString::fromStdString(path)));
    const qvx::host::SignSettings host = qvx::host::LoadSignSettings(path, true);
    EXPECT_EQ(viewer.key, before.key);
    EXPECT_EQ(viewer.salt, before.salt);
    EXPECT_EQ(host.key, before.key);
    EXPECT_EQ(host.salt, before.salt);
}

} // namespace
