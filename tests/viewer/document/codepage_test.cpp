// The code pages as the viewer takes them, as QString (codepage_qt.h over
// the tables of codepage.h, tested in tests/shared).
#include <gtest/gtest.h>

#include "codepage_qt.h"

using namespace qvx;

TEST(CodePages, Cp1251AsQString) {
    EXPECT_EQ(FromCp1251(QByteArray("\xCA\xD1-55713")), QString::fromUtf8("КС-55713"));
    EXPECT_EQ(ToCp1251(QString::fromUtf8("Моточасы €中")), QByteArray("\xCC\xEE\xF2\xEE\xF7\xE0\xF1\xFB \x88?"));
}

TEST(CodePages, Cp866AsQString) {
    EXPECT_EQ(FromCp866(QByteArray("\x8E\xE2\xE7\xF1\xE2")), QString::fromUtf8("Отчёт"));
}
