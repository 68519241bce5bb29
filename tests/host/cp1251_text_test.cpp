// windows-1251 text and the printable form of names (cp1251_text).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <unistd.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

#include "cp1251_text.h"
#include "file_util.h"
#include "host_error.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "output_limits.h"
#include "qvbconv_fixture.h"
#include "sign_list.h"

namespace qvx::host::test {
namespace {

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

// ---- qvbconv as users run it ------------------------------------------------

TEST_F(HostQvbconvTest, NamePrintsTheKitsProposalInUtf8) {
    struct Case { std::string number, printed; };
    const Case cases[] = {
        {"", "Тест №0815 2014.03.28 04-36.qvd\n"},
        {"7\x1B]0;owned\x07", "Тест №7_]0;owned_ 2014.03.28 04-36.qvd\n"},  // no terminal escapes
    };
    for (const auto& c : cases) {
        auto b = FakeDump();
        if (!c.number.empty()) b.section("fake_name", qvx::test::Bytes(c.number.begin(), c.number.end()));
        const std::string dump = SaveDump(b);
        const RunResult r = Run({"--name", dump});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.printed);
        EXPECT_EQ(ListDir(work.path()), std::vector<std::string>{"sample.qvb"}) << "--name writes nothing";
    }
}

// Names in messages (of the dump, the output, the kit) are shown with their
// control characters replaced, as the kit's texts are: a file name cannot
// send the terminal escape sequences. Errors, warnings, the wait for a
// folder and the line naming the written archive alike.
TEST_F(HostQvbconvTest, ControlCharactersInNamesAreReplacedInEveryMessage) {
    const std::string odd = "x\x1B[2J\x07\xC2\x9By";  // ESC, BEL and the C1 control CSI
    const std::string shown = "x_[2J__y";
    using Stderr = RunOptions::Stderr;
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> setup;  // returns the arguments
        int code;
        Stderr err;
        bool folder_held;  // the test holds the output folder's lock for a while
    };
    const std::vector<Case> cases = {
        {"an error naming the dump", [&] { return std::vector<std::string>{work / (odd + ".qvb")}; }, kExitDump,
         Stderr::kCaptured, false},
        {"an error naming the output",
         [&] { return std::vector<std::string>{SaveDump(FakeDump()), "-o", work / odd + "/out.qvd"}; }, kExitOutput,
         Stderr::kCaptured, false},
        {"a warning naming the kit",
         [&] {
             const std::string kit = work / ("qvb998_01_" + odd + ".so");
             WriteFile(kit, ReadFile(TestKitsDir() + "/qvb999_01_TEST.so"));
             return std::vector<std::string>{SaveDump(FakeDump()), "--kit", kit};
         },
         kExitOk, Stderr::kCaptured, false},
        {"the wait for the output folder",
         [&] {
             ::mkdir((work / odd).c_str(), 0755);
             return std::vector<std::string>{SaveDump(FakeDump()), "--dir", work / odd};
         },
         kExitOk, Stderr::kCaptured, true},
        {"the written archive on a terminal", [&] { return std::vector<std::string>{SaveDump(FakeDump(), odd + ".qvb")}; },
         kExitOk, Stderr::kTerminal, false},
    };
    const bool terminals = PseudoTerminalsAvailable();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.err == Stderr::kTerminal && !terminals) continue;  // no pseudo-terminals here
        for (const auto& n : ListDir(work.path())) RemoveAll(work / n);
        RunOptions options;
        options.err = c.err;
        const std::vector<std::string> args = c.setup();
        std::thread holder;
        if (c.folder_held) {
            // As a run holds it: through the lock file in it.
            const int fd = ::open((work / odd + "/.qvbconv-lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0400);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
            holder = std::thread([fd] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                ::close(fd);
            });
        }
        const RunResult r = Run(args, options);
        if (holder.joinable()) holder.join();
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
        for (const std::string control : {"\x1B", "\x07", "\xC2\x9B"})
            EXPECT_EQ(r.err.find(control), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace qvx::host::test
