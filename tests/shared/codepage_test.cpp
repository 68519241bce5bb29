// The code page tables both programs use: windows-1251 and 866 to UTF-8
// and back, every byte coming back unchanged.
#include <gtest/gtest.h>

#include <string>

#include "codepage.h"

using namespace qvx;

TEST(SharedCodePages, Cp1251RoundTripAndLetters) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    std::string back;
    ASSERT_TRUE(Utf8ToCp1251(Cp1251ToUtf8(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(Cp1251ToUtf8("\xC0\xFF\xA8\xB8\xB9"), "АяЁё№");
    EXPECT_EQ(Cp1251ToUtf8("\xD2\xE5\xF1\xF2 \xB9" "0815 \xA8\xB8"), "Тест №0815 Ёё");
    EXPECT_FALSE(Utf8ToCp1251("\xC3\x28", back));  // not UTF-8
}

// The one byte windows-1251 leaves unassigned is the control character of
// the same number, so that it comes back as it was.
TEST(SharedCodePages, TheUnassignedCp1251ByteIsItsOwnControlCharacter) {
    EXPECT_EQ(Cp1251ToUnicode(0x98), U'\u0098');
    EXPECT_EQ(Cp1251ToUtf8("a\x98z"), "a\xC2\x98z");
    std::string back;
    ASSERT_TRUE(Utf8ToCp1251("a\xC2\x98z", back));
    EXPECT_EQ(back, "a\x98z");
}

TEST(SharedCodePages, Cp1251CharactersTheCodePageLacksBecomeQuestionMarks) {
    std::string out;
    ASSERT_TRUE(Utf8ToCp1251("Моточасы €中", out));
    EXPECT_EQ(out, "\xCC\xEE\xF2\xEE\xF7\xE0\xF1\xFB \x88?");
}

TEST(SharedCodePages, Cp866) {
    EXPECT_EQ(Cp866ToUtf8("\x80\x9F\xA0\xAF\xE0\xEF\xF0\xF1\xFC"), "АЯапряЁё№");
    EXPECT_EQ(Utf8ToCp866("Отчёт №1"), "\x8E\xE2\xE7\xF1\xE2 \xFC" "1");
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(all)), all);
}
