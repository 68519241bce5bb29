// windows-1251 text and the printable form of names (cp1251_text).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <unistd.h>

#include "cp1251_text.h"
#include "host_test_util.h"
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

} // namespace
} // namespace qvx::host::test
