// The code page tables: windows-1251 round trip, 866 letters.
#include <gtest/gtest.h>

#include "codepage.h"
#include "codepage_qt.h"

using namespace qvx;

TEST(CodePages, Cp1251RoundTripAndLetters) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += char(b);
    std::string back;
    ASSERT_TRUE(Utf8ToCp1251(Cp1251ToUtf8(all), back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(Cp1251ToUtf8("\xC0\xFF\xA8\xB8\xB9"), "АяЁё№");
    EXPECT_EQ(FromCp1251(QByteArray("\xCA\xD1-55713")), QString::fromUtf8("КС-55713"));
    EXPECT_EQ(ToCp1251(QString::fromUtf8("Моточасы €中")), QByteArray("\xCC\xEE\xF2\xEE\xF7\xE0\xF1\xFB \x88?"));
    EXPECT_FALSE(Utf8ToCp1251("\xC3\x28", back));  // not UTF-8
}

TEST(CodePages, Cp866) {
    EXPECT_EQ(Cp866ToUtf8("\x80\x9F\xA0\xAF\xE0\xEF\xF0\xF1\xFC"), "АЯапряЁё№");
    EXPECT_EQ(Utf8ToCp866("Отчёт №1"), "\x8E\xE2\xE7\xF1\xE2 \xFC" "1");
    EXPECT_EQ(FromCp866(QByteArray("\x8E\xE2\xE7\xF1\xE2")), QString::fromUtf8("Отчёт"));
}
