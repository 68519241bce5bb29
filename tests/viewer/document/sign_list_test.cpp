// The deciphered signature list, its lookup and the digests tested against it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "md5.h"
#include "pc1.h"
#include "settings_file.h"
#include "sign_digest.h"
#include "sign_list.h"
#include "test_archives.h"

using namespace qvx;

namespace {
// Copies every byte of the string into a QByteArray, NULs included, because the length is passed
// explicitly.
QByteArray qb(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }
} // namespace

TEST(SignList, LookupByNameBeforeTheFirstEqualsCaseIgnored) {
    TSignList list;
    // The text mixes CR LF, bare LF and bare CR line ends, and each of them splits a line: five
    // lines, the last with no '=' at all.
    list.SetText("Root.XML=AAAA\r\nroot.xml=BBBB\ndata.xml=C=D\rОтчёт.xml=E\r\nnoequals\r\n");
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Value("ROOT.xml"), "AAAA");  // first match wins
    EXPECT_EQ(list.Value("data.xml"), "C=D");
    EXPECT_EQ(list.Value(QString::fromUtf8("отчёт.XML")), "");  // the text is windows-1251, not UTF-8
    EXPECT_EQ(list.Value("noequals"), "");
    EXPECT_TRUE(list.Matches("root.xml", "AAAA"));
    EXPECT_FALSE(list.Matches("root.xml", "aaaa"));  // digests compare with case
    EXPECT_FALSE(list.Matches("missing.xml", ""));
    // Once the name is converted to windows-1251 the lookup works, and the upper-case query shows
    // that case is ignored for Cyrillic letters too.
    list.SetText(qvx::test::Cp1251("Отчёт.xml=E").c_str());
    EXPECT_EQ(list.Value(QString::fromUtf8("ОТЧЁТ.xml")), "E");
}

TEST(SignList, LettersOfTheArchiveMemberCountLineEndsIncluded) {
    const std::string plain = "root.xml=0123456789ABCDEF0123456789ABCDEF";
    TSignList list;
    // A CR LF after the letters: one more byte joins the last digest.
    list.SetFromLetters(qb(qvx::test::SignLettersFromPlain(plain) + "\r\n"), TSignKeys::Defaults());
    EXPECT_NE(list.Value("root.xml"), "0123456789ABCDEF0123456789ABCDEF");
    // When the list ends with a line end, the extra byte is a line of its own.
    list.SetFromLetters(qb(qvx::test::SignLettersFromPlain(plain + "\r\n") + "\r\n"), TSignKeys::Defaults());
    EXPECT_EQ(list.Value("root.xml"), "0123456789ABCDEF0123456789ABCDEF");
    // A single letter is only half a byte, so nothing is deciphered and the list ends up empty.
    list.SetFromLetters("A", TSignKeys::Defaults());
    EXPECT_TRUE(list.IsEmpty());
}

TEST(SignList, KeyAndSaltComeFromTheSettings) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/q.ini";
    {
        // Scoped so this instance is gone before a second one opens the same file and reads back
        // what was written.
        TSettingsFile ini(path);
        const TSignKeys d = TSignKeys::FromSettings(ini);
        // The new file has no signature section yet, so both values fall back to the defaults.
        EXPECT_EQ(d.key, kDefaultSignKey);
        EXPECT_EQ(d.salt, kDefaultSignSalt);
        ini.WriteString("signature", "key", "0123456789abcdef0123456789abcdef");
        // The section name is spelled in another case than in the write above, yet both values are
        // read from one section.
        ini.WriteString("SIGNATURE", "Salt", "saltsaltsaltsaltsaltsaltsaltsalt");
    }
    TSettingsFile ini(path);
    const TSignKeys k = TSignKeys::FromSettings(ini);
    EXPECT_EQ(k.key, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(k.salt, "saltsaltsaltsaltsaltsaltsaltsalt");
    TSignList list;
    // Letters enciphered with the key read from the file decipher with the same keys back to the
    // single entry.
    list.SetFromLetters(qb(EncodeSignText("a.xml=1\r\n", k.key)), k);
    EXPECT_EQ(list.Value("a.xml"), "1");
    // The digest of empty bytes is the MD5 of the salt alone, so the salt read from the settings
    // is what the digest mixes in.
    EXPECT_EQ(BytesDigest("", k), QString::fromStdString(MD5ToHex(MD5OfText(k.salt))));
}

TEST(SignDigests, LinesForDocumentsBytesForFrames) {
    const TSignKeys keys = TSignKeys::Defaults();
    // TextDigest hashes after line normalisation, so LF and CR LF text, with or without a final
    // line end, agree; BytesDigest hashes the bytes as they are.
    EXPECT_EQ(TextDigest("<a/>\n<b/>", keys), TextDigest("<a/>\r\n<b/>\r\n", keys));
    EXPECT_NE(BytesDigest("<a/>\n<b/>", keys), BytesDigest("<a/>\r\n<b/>\r\n", keys));
    // Everything up to the last backslash, slash or colon is dropped.
    EXPECT_EQ(SignFileName("dir\\sub/x:root.xml"), "root.xml");
    EXPECT_EQ(SignFileName("root.xml"), "root.xml");
}
