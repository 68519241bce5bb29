// The one read of each member: the well-formedness check fed in pieces, the
// choice of the files taken while the kit writes, and the pass itself, whose
// archive must be the one the one-by-one writer makes whether or not members
// were taken early, and whose results must follow a file the kit changes
// after it was taken.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "file_util.h"
#include "host_error.h"
#include "host_test_util.h"
#include "member_check.h"
#include "member_pass.h"
#include "sign_list.h"
#include "zip_writer.h"

namespace qvx::host::test {
namespace {

const std::string kSalt = "a salt of exactly thirty-two ch.";
const std::string kHead = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";

// ---- the check -----------------------------------------------------------

struct CheckCase {
    const char* what;
    std::string text;
    bool well_formed;
};

std::string Check(const std::string& text, std::size_t piece) {
    XmlChecker checker("member.xml");
    for (std::size_t at = 0; at < text.size(); at += piece)
        checker.feed(text.data() + at, std::min(piece, text.size() - at));
    return checker.finish();
}

TEST(HostXmlCheck, WellFormednessWhateverThePieces) {
    InitXmlChecks();
    std::string frames = kHead + "<Data DTformat=\"dd.MM.yy hh:mm:ss\">\r\n";
    for (int i = 0; i < 3000; ++i)
        frames += "\t<Frame DT=\"10.01.14 08:00:00\"><Par ID=\"1\">" + std::to_string(i) + "</Par></Frame>\r\n";
    std::string high;  // 0x80..0xFF
    for (int b = 0x80; b <= 0xFF; ++b) high += char(b);
    const std::vector<CheckCase> cases = {
        {"frames", frames + "</Data>\r\n", true},
        {"windows-1251 text", kHead + "<a t=\"\xCA\xD1-55713\">\xCD\xE0\xE8\xEC</a>", true},
        {"own entity in an internal subset", kHead + "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", true},
        {"style sheet", kHead + "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>",
         true},
        {"every windows-1251 character", kHead + "<a t=\"" + high.substr(0, 0x18) + "\">" + high.substr(0x19) + "</a>",
         true},
        {"byte 0x98", kHead + "<a t=\"TEST\x98\"/>", false},
        {"byte 0x98 after many others", kHead + "<a>" + std::string(70000, '\xE0') + "\x98</a>", false},
        {"cut short", frames, false},
        {"wrong end tag", kHead + "<a></b>", false},
        {"bare ampersand", kHead + "<a>A & B</a>", false},
        {"undeclared entity", kHead + "<a>&nbsp;</a>", false},
        {"undeclared prefix", kHead + "<x:a/>", false},
        {"two roots", kHead + "<a/><b/>", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = Check(c.text, c.text.size() + 1);
        EXPECT_EQ(whole.empty(), c.well_formed) << whole;
        for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4096)})
            EXPECT_EQ(Check(c.text, piece).empty(), c.well_formed) << "in pieces of " << piece;
    }
    EXPECT_NE(Check(kHead + "<a>\r\n</b>", 3).find("line 2"), std::string::npos);
}

TEST(HostXmlCheck, NothingOutsideTheMemberIsRead) {
    InitXmlChecks();
    ScratchDir dir;
    WriteFile(dir / "outside.txt", "<b>");
    // An external entity that would make the member ill-formed if it were read.
    const std::string text = kHead + "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + (dir / "outside.txt") + "\">]><a>&e;</a>";
    EXPECT_EQ(Check(text, 5), "");
}

TEST(HostFrameSeries, OnlyTheNumberedFrameFilesAreTakenEarly) {
    for (const char* name : {"tpchr_001.xml", "tp_0001.xml", "statact_12.xml"}) EXPECT_TRUE(IsFrameSeriesName(name)) << name;
    for (const char* name : {"std_report.xml", "999-01.xml", "root.xml", "data.xml", "tpchr_001.xml$", "tpchr_.xml",
                             "_001.xml", "tpchr_001.xsl", "tpchr_001.htm", "tpchr_x01.xml", ".qvbconv-1-abcdef"})
        EXPECT_FALSE(IsFrameSeriesName(name)) << name;
}

// ---- the pass --------------------------------------------------------------

// Waits (without a time limit of its own: ctest's applies) until cond holds.
template <class Cond>
void WaitFor(Cond cond) {
    while (!cond()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class HostMemberPassTest : public ::testing::Test {
protected:
    ScratchDir dir, out;

    void SetUp() override {
        for (int i = 1; i <= 12; ++i) {
            std::string text = kHead + "<Data>\r\n";
            for (int k = 0; k < 200 * i; ++k)
                text += "\t<Frame DT=\"10.01.14 08:00:00\"><Par ID=\"" + std::to_string(k % 5) + "\">" +
                        std::to_string(k * i) + "</Par></Frame>\r\n";
            char name[32];
            std::snprintf(name, sizeof name, "tpchr_%03d.xml", i);
            WriteFile(dir / name, text + "</Data>\r\n");
            names.push_back(name);
        }
        WriteFile(dir / "fram.bin", std::string(70000, '\x5A'));
        WriteFile(dir / "std_report.xml", kHead + "<report/>\r\n");
        names.insert(names.begin(), {"fram.bin", "std_report.xml"});
    }

    std::vector<std::string> names;

    MemberPass::Settings Settings(MemberPass::Output output = MemberPass::Output::kArchive) {
        MemberPass::Settings s;
        s.dir = OpenFolder(dir.path());
        s.salt = kSalt;
        s.output = output;
        s.spill_dir = OpenFolder(out.path());
        s.target_dir = s.spill_dir;
        s.copy_prefix = ".copy-";
        s.threads = 3;
        return s;
    }

    // The archive of the members as the pass writes it; the digests in digests.
    std::string Pack(MemberPass& pass, std::map<std::string, std::string>& digests) {
        const std::string archive = out / "pass.zip";
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(archive.c_str(), "w+b"), &std::fclose);
        ZipWriter zip(f.get());
        pass.run(names, [&](const std::string& name, MemberPass::Done& d) {
            digests[name] = d.digest;
            zip.add_deflated(name, d.deflated, {}, d.spill_fd, d.spill_offset);
        });
        zip.finish();
        f.reset();
        return ReadFile(archive);
    }

    // The same members through the one-by-one writer.
    std::string PackOneByOne() {
        const std::string archive = out / "plain.zip";
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(archive.c_str(), "w+b"), &std::fclose);
        ZipWriter zip(f.get());
        for (const auto& n : names) zip.add_file(n, dir / n);
        zip.finish();
        f.reset();
        return ReadFile(archive);
    }

    void ExpectDigestsOfTheFiles(const std::map<std::string, std::string>& digests) {
        ASSERT_EQ(digests.size(), names.size());
        for (const auto& n : names) EXPECT_EQ(digests.at(n), DigestFileRaw(dir / n, kSalt)) << n;
    }
};

TEST_F(HostMemberPassTest, TheArchiveIsTheOneByOneWritersWithOrWithoutEarlyMembers) {
    const std::string plain = PackOneByOne();
    for (std::size_t early : {std::size_t(0), std::size_t(5), std::size_t(12)}) {
        SCOPED_TRACE(early);
        MemberPass pass(Settings());
        // Taken in an order of their own, the last ones first.
        for (std::size_t i = 0; i < early; ++i) pass.take_early(names[names.size() - 1 - i]);
        WaitFor([&] { return pass.taken_early() == early; });
        std::map<std::string, std::string> digests;
        EXPECT_TRUE(Pack(pass, digests) == plain) << "the archives differ";
        EXPECT_EQ(pass.taken_early(), early);
        ExpectDigestsOfTheFiles(digests);
    }
}

TEST_F(HostMemberPassTest, AFileChangedAfterItWasTakenIsReadAgain) {
    MemberPass pass(Settings());
    pass.take_early("tpchr_001.xml");
    pass.take_early("tpchr_002.xml");
    WaitFor([&] { return pass.taken_early() == 2; });
    // Rewritten in place, with the length it had: only the notice tells.
    std::string text = ReadFile(dir / "tpchr_001.xml");
    text.replace(text.find("<Data>"), 6, "<Dat2>");
    text.replace(text.rfind("</Data>"), 7, "</Dat2>");
    WriteFile(dir / "tpchr_001.xml", text);
    pass.drop("tpchr_001.xml");
    // Longer, without a notice: the file no longer matches what was read.
    WriteFile(dir / "tpchr_002.xml", ReadFile(dir / "tpchr_002.xml") + "<!-- more -->\r\n");
    const std::string plain = PackOneByOne();
    std::map<std::string, std::string> digests;
    EXPECT_TRUE(Pack(pass, digests) == plain) << "the archives differ";
    ExpectDigestsOfTheFiles(digests);
}

TEST_F(HostMemberPassTest, AnIllFormedMemberTakenEarlyStopsTheRun) {
    WriteFile(dir / "tpchr_007.xml", kHead + "<Data><Frame></Data>");
    WriteFile(dir / "tpchr_009.xml", kHead + "<Data>\x98</Data>");
    for (auto output : {MemberPass::Output::kArchive, MemberPass::Output::kFolder}) {
        MemberPass pass(Settings(output));
        pass.take_early("tpchr_009.xml");
        WaitFor([&] { return pass.taken_early() == 1; });
        pass.take_early("tpchr_007.xml");
        std::vector<std::string> used;
        try {
            pass.run(names, [&](const std::string& name, MemberPass::Done&) { used.push_back(name); });
            ADD_FAILURE() << "no failure";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), kExitIllFormed);
            // The first in the order of the members, whichever was read first.
            EXPECT_NE(std::string(e.what()).find("tpchr_007.xml, which is not well-formed"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(used, std::vector<std::string>(names.begin(), names.begin() + 8));
    }
    // The copies made for the folder are gone with the pass.
    for (const auto& n : ListDir(out.path())) EXPECT_EQ(n.rfind(".copy-", 0), std::string::npos) << n;
}

// A member that is no regular file (a FIFO without a writer, a symbolic
// link) is refused once opened, never waited for, whether it was taken
// early or not.
TEST_F(HostMemberPassTest, AMemberThatIsNoRegularFileIsRefusedWithoutWaiting) {
    struct Case { const char* what; std::function<void(const std::string&)> make; const char* kind; bool early; };
    const Case cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "a FIFO", false},
        {"a FIFO taken early", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "a FIFO", true},
        {"a symbolic link", [](const std::string& p) { ASSERT_EQ(::symlink("/etc/hostname", p.c_str()), 0); },
         "a symbolic link", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((dir / "tpchr_005.xml").c_str());
        c.make(dir / "tpchr_005.xml");
        MemberPass pass(Settings());
        if (c.early) pass.take_early("tpchr_005.xml");
        try {
            pass.run(names, [](const std::string&, MemberPass::Done&) {});
            ADD_FAILURE() << "no failure";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code(), kExitConversion);
            EXPECT_NE(std::string(e.what()).find(std::string("tpchr_005.xml, which is ") + c.kind), std::string::npos)
                << e.what();
        }
    }
}

TEST_F(HostMemberPassTest, TheWatchTakesClosedFrameFilesAndDropsChangedOnes) {
    ScratchDir kit;  // the kit's folder, empty at first
    auto settings = Settings(MemberPass::Output::kFolder);
    settings.dir = OpenFolder(kit.path());
    MemberPass pass(settings);
    KitOutputWatch watch(*settings.dir, pass);
    WriteFile(kit / "std_report.xml", "<report/>");        // not a frame file: left for later
    WriteFile(kit / "tpchr_001.xml", kHead + "<Data/>");    // taken once closed
    WaitFor([&] { return pass.taken_early() == 1; });
    // Replaced through a copy, as templates are.
    WriteFile(kit / "tpchr_001.xml$", kHead + "<Data>1</Data>");
    ASSERT_EQ(::rename((kit / "tpchr_001.xml$").c_str(), (kit / "tpchr_001.xml").c_str()), 0);
    watch.finish();
    std::map<std::string, std::string> contents;
    pass.run({"std_report.xml", "tpchr_001.xml"}, [&](const std::string& name, MemberPass::Done& d) {
        EXPECT_EQ(d.digest, DigestFileRaw(kit / name, kSalt)) << name;
        d.copy->commit(name);
        contents[name] = ReadFile(out / name);
    });
    EXPECT_EQ(contents["tpchr_001.xml"], kHead + "<Data>1</Data>");
    EXPECT_EQ(contents["std_report.xml"], "<report/>");
}

} // namespace
} // namespace qvx::host::test
