/*
 * Reads sign.txt into lines and checks member digests against them. The key and salt come from the
 * settings, each falling back to its default when the entry is empty. SetFromLetters deciphers the
 * letters with the key and passes the text to SetText, which splits it into windows-1251 lines.
 * Value, Contains and Matches scan the lines in order, and TextDigest and BytesDigest produce the
 * hex strings that Matches compares.
 */
#include "sign_list.h"

#include "codepage_qt.h"
#include "pc1.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "sign_digest.h"

namespace qvx {

TSignKeys TSignKeys::Defaults() {
    return TSignKeys{std::string(kDefaultSignKey), std::string(kDefaultSignSalt)};
}

TSignKeys TSignKeys::FromSettings(const TSettingsFile& settings) {
    TSignKeys keys = Defaults();
    const QString key = settings.ReadString(ini::kSignature, ini::kSignKey);
    const QString salt = settings.ReadString(ini::kSignature, ini::kSignSalt);
    // A set entry is converted to windows-1251 bytes before it serves as key or salt.
    if (!key.isEmpty()) keys.key = ToCp1251(key).toStdString();
    if (!salt.isEmpty()) keys.salt = ToCp1251(salt).toStdString();
    return keys;
}

void TSignList::SetText(const QByteArray& text) {
    lines_.clear();
    // Like a string list's text: lines end at CR, LF or CR LF, a last line
    // end adds no empty line, and the text ends at the first NUL.
    qsizetype n = text.indexOf('\0');
    // Without a NUL, the whole array is read.
    if (n < 0) n = text.size();
    const char* d = text.constData();
    qsizetype i = 0;
    while (i < n) {
        qsizetype j = i;
        while (j < n && d[j] != '\r' && d[j] != '\n') ++j;
        lines_ << FromCp1251(d + i, j - i);
        // LF followed by CR ends one line and then an empty one: "a\n\rb" gives "a", "", "b".
        if (j < n && d[j] == '\r') ++j;
        if (j < n && d[j] == '\n') ++j;
        i = j;
    }
}

void TSignList::SetFromLetters(const QByteArray& letters, const TSignKeys& keys) {
    const std::string plain =
        DecodeSignText(std::string_view(letters.constData(), std::size_t(letters.size())), keys.key);
    SetText(QByteArray(plain.data(), qsizetype(plain.size())));
}

QString TSignList::Value(const QString& name) const {
    for (const QString& line : lines_) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        // The name is compared whole with the text before the first '=', case ignored, and the
        // first match wins over later duplicates.
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return QString();
}

bool TSignList::Contains(const QString& name) const {
    for (const QString& line : lines_) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

bool TSignList::Matches(const QString& fileName, const QString& hex) const {
    // An empty digest is refused, because Value also returns empty for a missing line or a line
    // that ends in '='.
    if (hex.isEmpty()) return false;
    return Value(fileName) == hex;
}

QString SignFileName(const QString& memberName) {
    qsizetype cut = -1;
    for (qsizetype i = 0; i < memberName.size(); ++i) {
        const QChar c = memberName[i];
        // Scanning goes on to find the last separator. With none, cut stays -1 and the whole name
        // comes back; "logs\\a/b.dat" gives "b.dat".
        if (c == u'\\' || c == u'/' || c == u':') cut = i;
    }
    return memberName.mid(cut + 1);
}

QString TextDigest(const QByteArray& content, const TSignKeys& keys) {
    const std::string lines = NormaliseLines(std::string_view(content.constData(), std::size_t(content.size())));
    // MemberDigest returns only hex digits, so the Latin-1 conversion keeps them unchanged.
    return QString::fromLatin1(MemberDigest(lines, keys.salt));
}

QString BytesDigest(const QByteArray& content, const TSignKeys& keys) {
    return QString::fromLatin1(
        MemberDigest(std::string_view(content.constData(), std::size_t(content.size())), keys.salt));
}

} // namespace qvx
