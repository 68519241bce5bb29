// Every kit, its own conversion driver included, reports an output file it
// could not write: _dll_generate_files returns false and
// _dll_get_output_error gives the cause (errno) and the file; a conversion
// that writes everything returns true and records nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "kit_files.h"
#include "kit_harness.h"
#include "output_limits.h"
#include "samples_all.h"

namespace {

// "<result> <errno text> <recorded path>" of one conversion into out.
std::string convert(qvx::test::Kit_library& kit, const std::string& dump, const std::string& out) {
    const bool ok = kit.convert(dump, out);
    std::string path;
    const int error = kit.output_error(&path);
    return std::string(ok ? "true" : "false") + " " + (error > 0 ? std::strerror(error) : std::to_string(error)) +
           (path.empty() ? "" : " " + path);
}

class EveryKitOutput : public ::testing::TestWithParam<Kit_file> {
protected:
    void SetUp() override {
        dump_ = dir_.file("sample.qvb");
        ASSERT_NO_THROW(qvx::test::sample_dump_for(GetParam().name, 600, 20).save(dump_));
        ASSERT_TRUE(kit_.loaded()) << kit_.error();
    }
    std::string out(const std::string& name) {
        std::filesystem::create_directory(dir_.path() / name);
        return (dir_.path() / name).string() + "/";
    }
    qvx::test::Temp_dir dir_;
    std::string dump_;
    qvx::test::Kit_library kit_{GetParam().name, GetParam().subdir};
};

TEST_P(EveryKitOutput, AFileThatCannotBeCreatedFailsTheConversion) {
    EXPECT_EQ(convert(kit_, dump_, out("good")), "true 0");
    for (const char* name : {"root.xml", "data.xml"}) {
        SCOPED_TRACE(name);
        const std::string o = out(std::string("blocked_") + name);
        ASSERT_EQ(::mkdir((o + name).c_str(), 0755), 0);
        EXPECT_EQ(convert(kit_, dump_, o), "false " + std::string(std::strerror(EISDIR)) + " " + o + name);
        // The next conversion starts with a clear record.
        EXPECT_EQ(convert(kit_, dump_, out(std::string("again_") + name)), "true 0");
    }
}

TEST_P(EveryKitOutput, AWriteThatFailsFailsTheConversion) {
    const std::string o = out("limited");
    const std::string got = qvx::test::run_with_file_size_limit(2048, [&] { return convert(kit_, dump_, o); });
    const std::string expected = "false " + std::string(std::strerror(EFBIG)) + " " + o;
    EXPECT_EQ(got.substr(0, expected.size()), expected) << got;
}

TEST_P(EveryKitOutput, AFullDiskFailsTheConversionWithNoSpace) {
    qvx::test::Small_tmpfs fs("16k");
    if (!fs.mounted()) GTEST_SKIP() << "no small tmpfs: " << fs.reason();
    const std::string got = convert(kit_, dump_, fs.path() + "/");
    const std::string expected = "false " + std::string(std::strerror(ENOSPC)) + " " + fs.path() + "/";
    EXPECT_EQ(got.substr(0, expected.size()), expected) << got;
}

INSTANTIATE_TEST_SUITE_P(Kits, EveryKitOutput, ::testing::ValuesIn(kit_files()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
