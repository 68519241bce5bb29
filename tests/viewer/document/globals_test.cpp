// Shared routines: numbers, dates, masks, file names, starting a program.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codepage_qt.h"
#include "globals.h"
#include "test_archives.h"

using namespace qvx;

namespace {

// Runs a block under another default locale.
struct LocaleScope {
    // Sets the default QLocale for the scope; the destructor restores the C locale, not the one
    // that was set before.
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

// ok is the result in the C locale and okRu in the Russian one: "63,5" is accepted only with the
// Russian comma, while a point such as "6553.4" is accepted in both.
TEST(ParseFloatTolerant, LocaleSeparatorFirstThenPoint) {
    struct Case { const char* text; bool ok; double value; bool okRu; };
    const Case cases[] = {
        {"6553.4", true, 6553.4, true},    {" 5.00", true, 5.0, true},   {"-10", true, -10, true},
        {"63,5", false, 0, true},          {"1e3", true, 1000, true},    {".5", true, 0.5, true},
        {"", false, 0, false},             {"abc", false, 0, false},     {"1 000", false, 0, false},
        {"1,000.5", false, 0, false},      {"--", false, 0, false},      {"nan", false, 0, false},
        {"5.", true, 5.0, true},
    };
    for (const Case& c : cases) {
        double v = -1;
        // v starts at -1 and is compared only when parsing succeeds.
        EXPECT_EQ(ParseFloatTolerant(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // The Russian locale stays in force to the end of the test, so the final "63,5" check uses it
    // too.
    LocaleScope ru(QLocale(QLocale::Russian, QLocale::Russia));
    for (const Case& c : cases) {
        double v = -1;
        EXPECT_EQ(ParseFloatTolerant(c.text, v), c.okRu) << "ru " << c.text;
    }
    double v = 0;
    ASSERT_TRUE(ParseFloatTolerant("63,5", v));
    EXPECT_DOUBLE_EQ(v, 63.5);
}

// Fields are read at the positions of the format's codes. A date whose text is impossible,
// misplaced or missing time codes gives the zero date 30.12.1899 00:00:00, "24:00:00" included;
// "yy" 19 gives 2019, and a non-numeric "yy" counts as 0, giving 2000.
TEST(ParseDateByFormat, FieldsAtTheFormatsPositions) {
    struct Case { const char* format; const char* text; const char* expected; };
    const Case cases[] = {
        {"dd.MM.yy hh:mm:ss", "31.12.19 23:59:59", "31.12.2019 23:59:59"},
        {"dd.MM.yy hh:mm:ss", "31.12.19 24:00:00", "30.12.1899 00:00:00"},
        {"dd.MM.yyyy hh:mm:ss", "28.03.2014 04:36:12", "28.03.2014 04:36:12"},
        {"yyyy/MM/dd hh:mm:ss", "2014/01/10 08:00:00", "10.01.2014 08:00:00"},
        {"yyyy/MM/dd HH:mm:ss", "2014/01/10 18:00:00", "10.01.2014 18:00:00"},
        {"dd.MM.yy hh:mm:ss", "29.02.16 00:00:00", "29.02.2016 00:00:00"},
        // An impossible calendar date is no date (not an error).
        {"dd.MM.yy hh:mm:ss", "31.02.19 10:00:00", "30.12.1899 00:00:00"},
        {"dd.MM.yy hh:mm:ss", "29.02.15 10:00:00", "30.12.1899 00:00:00"},
        {"dd.MM.yy hh:mm:ss", "01.13.19 10:00:00", "30.12.1899 00:00:00"},
        {"dd.MM.yy hh:mm:ss", "00.01.19 10:00:00", "30.12.1899 00:00:00"},
        {"dd.MM.yy hh:mm:ss", "01.01.19 10:60:00", "30.12.1899 00:00:00"},
        {"dd.MM.yy", "01.01.19", "30.12.1899 00:00:00"},                   // no time codes
        {"dd.MM.yy hh:mm:ss", "", "30.12.1899 00:00:00"},
        {"", "01.01.19 10:00:00", "30.12.1899 00:00:00"},
        {"dd.MM.yy hh:mm:ss", "01.01.900 00:00:00", "30.12.1899 00:00:00"},  // misaligned text
        {"dd.MM.yy hh:mm:ss", "01.01.xx 10:00:00", "01.01.2000 10:00:00"},   // "yy" not a number counts 0
    };
    // Results are compared as dd.MM.yyyy hh:mm:ss text, so the zero date appears as 30.12.1899
    // 00:00:00.
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(ParseDateByFormat(c.format, c.text)).toStdString(), c.expected)
            << c.format << " / " << c.text;
    // An impossible calendar date is the zero date, not a null value.
    EXPECT_TRUE(IsZeroDateTime(ParseDateByFormat("dd.MM.yy hh:mm:ss", "31.02.19 10:00:00")));
    // A null QDateTime also prints as the zero date.
    EXPECT_EQ(FormatDateTime(QDateTime()), "30.12.1899 00:00:00");
}

TEST(ParseDateByFormat, NoDaylightSavingGap) {
    // 31.03.2019 02:30 does not exist in many local time zones; frame times
    // are plain wall-clock values and must never be lost to it.
    const QDateTime t = ParseDateByFormat("dd.MM.yyyy hh:mm:ss", "31.03.2019 02:30:00");
    // The time comes back unchanged and still sorts after 02:00 of the same day.
    EXPECT_EQ(FormatDateTime(t), "31.03.2019 02:30:00");
    EXPECT_LT(ParseDateByFormat("dd.MM.yy hh:mm:ss", "31.03.19 02:00:00"), t);
}

// The reader of many numbers gives what ParseFloatTolerant gives for the
// same text, in either locale.
TEST(NumberReader, SameResultsAsParseFloatTolerant) {
    // Covers blanks of several kinds, lone signs and points, exponents, overflow and underflow,
    // hex and leading zeros, non-ASCII blanks and a Cyrillic letter.
    const char* const cases[] = {
        "", " ", "0", "-0", "+1", "40.00", " 8.01", "12.00  ", "\t5\r\n", "\v7\f", "63,5", "1,000.5", "1 000",
        "5.", ".5", "-.5", "+.", ".", "-", "+", "1e3", "1E-3", "1e+3", "1e", "1e+", "e5", "--", "abc", "nan", "inf",
        "0x10", "00010010", "1e400", "-1e400", "1e-400", "4.9e-324", "2.2250738585072014e-308",
        "0.1", "0.30000000000000004", "123456789012345678901234567890", "1.7976931348623157e308",
        "---", "12a", "1.2.3", "1,2,3", ("\xc2\xa0" "5"), "5\xc2\xa0", "\xd0\x9c", "5\xe2\x80\x83",
    };
    // Both locales are checked, because accepting a comma depends on the default locale.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)}) {
        LocaleScope scope(locale);
        // A reader is built for each locale after that locale is set.
        const TNumberReader reader;
        for (const char* c : cases) {
            double expected = -7, got = -7;
            const bool ok = ParseFloatTolerant(QString::fromUtf8(c), expected);
            EXPECT_EQ(reader.Read(c, got), ok) << locale.name().toStdString() << " [" << c << "]";
            if (ok) {
                // memcmp compares the bit patterns, so -0 against 0 and the last bit of rounding
                // both count, which == would not catch.
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << c;
            }
        }
    }
}

// Numbers are converted exactly as the C library converts them in the C
// locale, extremes included.
TEST(ParseFloatTolerant, ValuesAsTheCLibraryGivesThem) {
    // Runs in the C locale as the tests leave it, so strtod and ParseFloatTolerant see the same
    // syntax.
    const char* const cases[] = {"0.1", "-2.5", "3.14159265358979323846", "1e-320", "4.9e-324", "1e-400",
                                 "1e400", "-1e400", "1.7976931348623157e308", "123456789012345678901234567890",
                                 "0.000001", "7", "-0", "2.2250738585072011e-308"};
    for (const char* c : cases) {
        double v = -7;
        ASSERT_TRUE(ParseFloatTolerant(QString::fromLatin1(c), v)) << c;
        const double expected = std::strtod(c, nullptr);
        EXPECT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << c;
    }
}

// The reader of one date format gives the instant ParseDateByFormat gives,
// over a table of texts and many texts made of the characters that matter.
TEST(DateFormatReader, SameInstantsAsParseDateByFormat) {
    // Also covers an empty format, a time placed before the date, a lone "yy", minutes without
    // seconds and a repeated hour code.
    const QString formats[] = {"dd.MM.yy hh:mm:ss", "dd.MM.yyyy hh:mm:ss", "yyyy/MM/dd HH:mm:ss", "dd.MM.yy",
                               "", "hh:mm:ss dd.MM.yy", "yy", "MM.dd.yyyy hh:mm", "dd.MM.yyyy HH:mm:ss hh"};
    std::vector<std::string> texts = {"31.12.19 23:59:59", "31.12.19 24:00:00", "28.03.2014 04:36:12",
                                      "2014/01/10 18:00:00", "29.02.16 00:00:00", "31.02.19 10:00:00",
                                      "01.13.19 10:00:00", "00.01.19 10:00:00", "", "01.01.900 00:00:00",
                                      "01.01.xx 10:00:00", " 1. 1.14  8: 0: 0", "-1.01.14 10:00:00",
                                      "01.01.-1 10:00:00", "+1.+1.+1 +1:+1:+1", "01.01.0000 00:00:00",
                                      "31.12.9999 23:59:59", "01.01.14", "10.01.14 08:00:00\xa0"};
    // The fixed seed 7 gives the same random texts on every run.
    std::mt19937 rng(7);
    // Digits, signs, separators, two letters and one non-ASCII byte; texts are 0 to 21 characters
    // long.
    const char alphabet[] = "0123456789 +-.:/aX\xa0";
    for (int i = 0; i < 20000; ++i) {
        std::string t;
        const int len = int(rng() % 22);
        // sizeof alphabet - 1 leaves out the terminating NUL.
        for (int k = 0; k < len; ++k) t += alphabet[rng() % (sizeof alphabet - 1)];
        texts.push_back(t);
    }
    // Plausible dates with a wrong field here and there.
    for (int i = 0; i < 20000; ++i) {
        char t[40];
        // The ranges run past valid values (day up to 32, month 13, hour 25, minute and second
        // 61), so some fields are wrong while all stay two digits.
        std::snprintf(t, sizeof t, "%02u.%02u.%02u %02u:%02u:%02u", unsigned(rng() % 33), unsigned(rng() % 14),
                      unsigned(rng() % 100), unsigned(rng() % 26), unsigned(rng() % 62), unsigned(rng() % 62));
        texts.push_back(t);
    }
    for (const QString& f : formats) {
        const TDateFormatReader reader(f);
        EXPECT_EQ(reader.Format(), f);
        for (const std::string& t : texts) {
            // The reader takes the raw bytes, while ParseDateByFormat gets the CP1251-decoded
            // text; ASSERT stops at the first of the 40000-odd texts that differ.
            const QDateTime expected = ParseDateByFormat(f, FromCp1251(t.data(), qsizetype(t.size())));
            ASSERT_EQ(reader.ReadMsecs(t), expected.toMSecsSinceEpoch()) << f.toStdString() << " / " << t;
        }
    }
    // The reader's zero date in milliseconds is the same instant as ZeroDateTime.
    EXPECT_EQ(ZeroDateMsecs(), ZeroDateTime().toMSecsSinceEpoch());
}

TEST(Masks, XMaskAndFileMask) {
    // 'X' matches any one character, lengths must be equal, and other characters must match
    // exactly, case included.
    EXPECT_TRUE(MatchesXMask("101", "1X1"));
    EXPECT_FALSE(MatchesXMask("101", "1X0"));
    EXPECT_FALSE(MatchesXMask("10", "1X0"));
    EXPECT_FALSE(MatchesXMask("abc", "ABC"));
    EXPECT_TRUE(MatchesXMask("", ""));

    struct Case { const char* name; const char* mask; bool match; };
    // The whole name must match: '*' also crosses '/', case is ignored (Cyrillic too), '?' is one
    // character, [..] and [!..] are classes, and an unclosed '[' matches nothing; an empty mask
    // matches no name, while "*" matches the empty name.
    const Case cases[] = {
        {"/logs/2014/log.qvd", "*.qvd", true},    {"LOG.QVD", "*.qvd", true},
        {"log.qvdx", "*.qvd", false},             {"/a/b/xroot.xml", "*root.xml", true},
        {"/a/b/root.xml.bak", "*root.xml", false}, {"a.qvb", "?.qvb", true},
        {"ab.qvb", "?.qvb", false},               {"b1.txt", "[a-c]?.txt", true},
        {"d1.txt", "[a-c]?.txt", false},          {"d1.txt", "[!a-c]?.txt", true},
        {"Отчёт.HTM", "отчёт.htm", true},         {"abc", "a*b*c", true},
        {"aXbXc", "a*b*c", true},                 {"aXbXd", "a*b*c", false},
        {"", "*", true},                          {"x", "", false},
        {"a[b", "a[b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(FileNames, StripExtensionAndFriends) {
    EXPECT_EQ(StripExtension("log.qvd"), "log");
    // Everything from the last dot is dropped, even a dot in a folder name, and a name with no dot
    // gives an empty string.
    EXPECT_EQ(StripExtension("/a.b/log"), "/a");
    EXPECT_EQ(StripExtension("log"), "");
    EXPECT_EQ(MaskExtension("*.qvd"), ".qvd");
    EXPECT_EQ(MaskExtension("*"), "");
    for (const char* bad : {"", ".", "..", "../x.xml", "a/b.xml", "a\\b.xml", "/etc/passwd"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(IsPlainFileName("004-01.xml"));
}


namespace {

// The bytes this process has read so far (rchar of /proc/self/io).
qint64 bytesReadSoFar() {
    // Linux only; returns 0 if /proc/self/io cannot be opened or has no rchar line.
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return 0;
}

} // namespace

// Reading files: regular files only, opened without waiting, and never more
// than the limit + 1 bytes, whatever size the file states.
TEST(ReadRegularFile, RegularFilesOnlyAndTheLimitByTheBytesRead) {
    QTemporaryDir tmp;
    const QString regular = tmp.path() + "/regular.xml";
    ASSERT_TRUE(qvx::test::WriteFile(regular, std::string(1000, 'x')));
    struct Case {
        const char* label;
        QString path;
        qint64 limit;
        TFileRead result;
        qsizetype size;
    };
    // The 1000-byte file passes at a limit of 1000 and of 4096, and is TooLarge at 999 and at 0.
    std::vector<Case> cases = {
        {"within the limit", regular, 1000, TFileRead::Ok, 1000},
        {"within a limit of whole blocks", regular, 4096, TFileRead::Ok, 1000},
        {"over the limit", regular, 999, TFileRead::TooLarge, 0},
        {"empty limit", regular, 0, TFileRead::TooLarge, 0},
        {"missing", tmp.path() + "/missing.xml", 1000, TFileRead::NotOpened, 0},
    };
    using qvx::test::TSpecialFile;
    const std::pair<TSpecialFile, TFileRead> specials[] = {
        {TSpecialFile::Fifo, TFileRead::NotRegular},         {TSpecialFile::DevZeroLink, TFileRead::NotRegular},
        {TSpecialFile::Socket, TFileRead::NotRegular},       {TSpecialFile::Folder, TFileRead::NotRegular},
        {TSpecialFile::DanglingLink, TFileRead::NotOpened},  {TSpecialFile::EndlessLink, TFileRead::TooLarge},
    };
    QStringList fifos;
    for (const auto& [kind, result] : specials) {
        const QString path = tmp.path() + "/" + qvx::test::SpecialFileLabel(kind);
        // Kinds that cannot be made here are skipped; a FIFO's path is also handed to the
        // watchdog.
        if (!qvx::test::MakeSpecialFile(path, kind)) continue;
        cases.push_back({qvx::test::SpecialFileLabel(kind), path, qint64(1) << 20, result, 0});
        if (kind == TSpecialFile::Fifo) fifos << path;
    }
    // Set up before any read; it must not have fired by the end.
    qvx::test::TWatchdog dog("ReadRegularFile", 10, fifos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The buffer starts as "old", so every failing case shows it emptied rather than left as
        // it was.
        QByteArray bytes("old");
        QString reason;
        const qint64 before = bytesReadSoFar();
        EXPECT_EQ(ReadRegularFile(c.path, c.limit, bytes, &reason), c.result);
        // What this process read meanwhile: the file, and /proc/self/io once.
        EXPECT_LE(bytesReadSoFar() - before, (c.limit + 4096) / 4096 * 4096 + 1024);
        EXPECT_EQ(bytes.size(), c.size);
        // A reason is given exactly when the read is not Ok.
        EXPECT_EQ(reason.isEmpty(), c.result == TFileRead::Ok) << reason.toStdString();
        QFile file;
        // Opening succeeds wherever reading would, or would fail only on size; non-regular,
        // missing and dangling paths are not opened.
        const TFileRead opened = OpenRegularFile(file, c.path, &reason);
        EXPECT_EQ(opened == TFileRead::Ok, c.result == TFileRead::Ok || c.result == TFileRead::TooLarge);
        EXPECT_EQ(file.isOpen(), opened == TFileRead::Ok);
        if (file.isOpen()) {
            // An opened file reads from its start, its first 4 bytes included.
            EXPECT_EQ(file.read(4).size(), 4);
        }
    }
    EXPECT_FALSE(dog.Fired()) << "a FIFO was waited on";
}
