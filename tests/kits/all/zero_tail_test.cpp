// Every kit, given its sample dump followed by a megabyte of zero bytes
// (padding after the sections: a run of empty sections), writes the same
// file set, byte for byte, and proposes the same archive name as for the
// dump alone, reading the zeros about once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "dump_builder.h"
#include "kit_files.h"
#include "kit_harness.h"
#include "samples_all.h"

namespace {

std::uint64_t bytes_read_so_far() {
    std::ifstream f("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (f >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

std::map<std::string, std::string> files_of(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = qvx::test::read_file(entry.path().string());
    return files;
}

class EveryKitZeroTail : public ::testing::TestWithParam<Kit_file> {};

TEST_P(EveryKitZeroTail, SameFilesAsWithoutTheZeros) {
    const std::string& kit_name = GetParam().name;
    constexpr std::size_t kTail = (1u << 20) + 3;  // the last head cut short
    qvx::test::Temp_dir dir;
    const qvx::test::Bytes dump = qvx::test::sample_dump_for(kit_name, 30, 5).bytes();
    qvx::test::Bytes padded = dump;
    padded.resize(dump.size() + kTail, 0);
    // The same file name and time (some kits name the archive by the dump's time).
    for (const char* side : {"plain", "padded"}) {
        std::filesystem::create_directories(dir.path() / side / "out");
        const qvx::test::Bytes& bytes = std::string(side) == "plain" ? dump : padded;
        std::ofstream(dir.path() / side / "d.qvb", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        const struct timespec times[2] = {{1395981360, 0}, {1395981360, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir.path() / side / "d.qvb").c_str(), times, 0), 0);
    }

    qvx::test::Kit_library kit(kit_name, GetParam().subdir);
    ASSERT_TRUE(kit.loaded()) << kit.error();
    std::string names[2];
    std::uint64_t read[2];
    int i = 0;
    for (const char* side : {"plain", "padded"}) {
        const std::string path = (dir.path() / side / "d.qvb").string();
        const std::uint64_t before = bytes_read_so_far();
        names[i] = kit.qvd_name(path);
        ASSERT_TRUE(kit.convert(path, (dir.path() / side / "out").string() + "/"));
        read[i++] = bytes_read_so_far() - before;
    }
    EXPECT_EQ(names[1], names[0]);
    const auto plain = files_of(dir.path() / "plain" / "out");
    const auto padded_files = files_of(dir.path() / "padded" / "out");
    ASSERT_EQ(padded_files.size(), plain.size());
    for (const auto& [name, content] : plain) {
        const auto it = padded_files.find(name);
        ASSERT_NE(it, padded_files.end()) << name;
        EXPECT_TRUE(it->second == content) << name << " differs";
    }
    // Lookups of sections the dump lacks pass the zeros; they are read once
    // (and the end of the file once per lookup, which the size is taken from).
    EXPECT_LE(read[1] - read[0], 2 * kTail) << double(read[1] - read[0]) / double(kTail) << " reads of the zeros";
}

INSTANTIATE_TEST_SUITE_P(Kits, EveryKitZeroTail, ::testing::ValuesIn(kit_files()),
                         [](const auto& info) { return kit_test_name(info.param); });

} // namespace
