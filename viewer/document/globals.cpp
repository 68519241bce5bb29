/*
 * Parses numbers and dates and matches names against masks, and wraps file reading, file writing
 * and process starting for the viewer. Numbers are copied into a plain ASCII form with "." as the
 * separator and read by std::from_chars, so the C library's locale plays no part except beyond the
 * range of a double. Dates are read from fixed character positions that FormatPositions finds in
 * the format. File reads go through the shared regular-file reader of regular_file.h and map its
 * status onto TFileRead.
 */
#include "globals.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

#include "regular_file.h"

namespace qvx {
namespace {

// These overloads let the templates below run over QStringView and std::string_view alike; a char
// is widened as an unsigned byte, so a byte of 0x80 or more never compares as a negative value.
inline char16_t code(QChar c) { return c.unicode(); }
inline char16_t code(char c) { return char16_t(static_cast<unsigned char>(c)); }

// The number read from plain ASCII text of the form the parser below makes
// ([sign] digits [. digits] [e [sign] digits]); false unless all of it is read.
bool plainNumber(const std::string& plain, double& value) {
    // std::from_chars takes no leading "+", so it is skipped here; "+1.5" is read as "1.5", and
    // "-" stays for from_chars.
    const char* b = plain.data();
    const char* e = b + plain.size();
    if (b != e && *b == '+') ++b;
    double v = 0;
    const auto r = std::from_chars(b, e, v);
    // On overflow from_chars leaves v untouched, so strtod reads the whole text again (it takes
    // the "+" itself) to give the value the C library gives.
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: what the C library gives (infinity,
        // or the value rounded towards zero).
        char* end = nullptr;
        v = std::strtod(plain.c_str(), &end);
        if (end != plain.c_str() + plain.size()) return false;
    } else if (r.ec != std::errc() || r.ptr != e) {
        return false;
    }
    value = v;
    return true;
}

// Accepts [sign] digits [sep digits] [e [sign] digits], or [sign] sep digits
// ..., on text without surrounding blanks; the separator is sep only.
template <class View>
bool parseWithSeparator(View text, QStringView sep, double& value) {
    // An empty separator would match at every position, so it fails at once.
    if (text.empty() || sep.isEmpty()) return false;
    std::string plain;
    plain.reserve(std::size_t(text.size()) + 1);
    qsizetype i = 0;
    const qsizetype n = qsizetype(text.size());
    auto isDigit = [&](qsizetype k) { return code(text[k]) >= u'0' && code(text[k]) <= u'9'; };
    if (code(text[i]) == u'+' || code(text[i]) == u'-') plain += char(code(text[i++]));
    // digits counts the digits on both sides of the separator: "5", ",5" and "5," pass this count,
    // a separator alone does not.
    int digits = 0;
    while (i < n && isDigit(i)) { plain += char(code(text[i++])); ++digits; }
    const qsizetype sepLen = sep.size();
    // The separator may be longer than one character; each of its characters must match, and the
    // check never reads past the text's end.
    bool sepHere = i + sepLen <= n;
    for (qsizetype k = 0; sepHere && k < sepLen; ++k) sepHere = code(text[i + k]) == sep[k].unicode();
    if (sepHere) {
        i += sepLen;
        // Whatever the separator, the plain copy takes ".": with sep "," the text "-1,25e3"
        // becomes "-1.25e3" for from_chars.
        plain += '.';
        while (i < n && isDigit(i)) { plain += char(code(text[i++])); ++digits; }
    }
    if (digits == 0) return false;
    // An exponent needs at least one digit: "1e" and "1e+" fail.
    if (i < n && (code(text[i]) == u'e' || code(text[i]) == u'E')) {
        plain += 'e';
        ++i;
        if (i < n && (code(text[i]) == u'+' || code(text[i]) == u'-')) plain += char(code(text[i++]));
        int expDigits = 0;
        while (i < n && isDigit(i)) { plain += char(code(text[i++])); ++expDigits; }
        if (expDigits == 0) return false;
    }
    // Anything left over fails the whole text: a group separator such as the blank in "1 000"
    // stops the reading at the blank.
    if (i != n) return false;
    return plainNumber(plain, value);
}

// A field of the date text: leading blanks, an optional sign, digits.
template <class View>
bool fieldNumber(View text, qsizetype pos, qsizetype len, int& value) {
    // Reads len characters from pos, cut at the text's end. Example: "05.03.2021" at pos 3, len 2
    // gives 3; " 7" gives 7. Leading blanks and one sign are allowed, then every remaining
    // character must be an ASCII digit.
    const qsizetype size = qsizetype(text.size());
    if (pos < 0 || pos >= size) return false;
    const qsizetype end = std::min(size, pos + len);
    qsizetype i = pos;
    while (i < end && code(text[i]) == u' ') ++i;
    bool neg = false;
    if (i < end && (code(text[i]) == u'+' || code(text[i]) == u'-')) neg = code(text[i++]) == u'-';
    // A field of blanks only, or of a sign only, is not read.
    if (i >= end) return false;
    long v = 0;
    for (; i < end; ++i) {
        const char16_t c = code(text[i]);
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    value = int(neg ? -v : v);
    return true;
}

struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The fields at the format's positions; false when they give no valid date
// (the zero date then stands for it).
template <class View>
bool readDateParts(View text, qsizetype y4, qsizetype y2, qsizetype mo, qsizetype d, qsizetype h, qsizetype mi,
                   qsizetype s, DateParts& out) {
    // An absent position (-1) or an unreadable field gives the fallback.
    auto field = [&](qsizetype at, qsizetype len, int fallback) {
        int v;
        return at >= 0 && fieldNumber(text, at, len, v) ? v : fallback;
    };
    int year = 0;
    // A four-digit year comes first. A two-digit field is taken as 2000 + value; a "yy" field that
    // cannot be read still gives 2000. With neither code in the format the year stays 0 and no
    // date results.
    if (y4 >= 0) {
        if (!fieldNumber(text, y4, 4, year)) year = 0;
    } else if (y2 >= 0) {
        int v;
        year = fieldNumber(text, y2, 2, v) ? v + 2000 : 2000;
    }
    const int month = field(mo, 2, 0);
    const int day = field(d, 2, 0);
    if (year == 0 || month == 0 || day == 0) return false;
    // The time fields fall back to -1, which the range check rejects: a format lacking any of the
    // hour, minute or second codes gives no date.
    const int hour = field(h, 2, -1);
    const int minute = field(mi, 2, -1);
    const int second = field(s, 2, -1);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
    // An impossible calendar date (31.02, month 13, year beyond 9999) is no date.
    if (!QDate(year, month, day).isValid() || year < 1 || year > 9999) return false;
    out = DateParts{year, month, day, hour, minute, second};
    return true;
}

struct FormatPositions {
    qsizetype y4 = -1, y2 = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    // Each code's first occurrence, with case, so "MM" (month) and "mm" (minute) differ. Example:
    // "dd.MM.yyyy hh:mm:ss" gives day 0, month 3, y4 6, hour 11, minute 14, second 17. "yy" is
    // looked for only without "yyyy", "hh" only without "HH".
    explicit FormatPositions(const QString& format) {
        y4 = format.indexOf(QLatin1String("yyyy"));
        if (y4 < 0) y2 = format.indexOf(QLatin1String("yy"));
        month = format.indexOf(QLatin1String("MM"));
        day = format.indexOf(QLatin1String("dd"));
        hour = format.indexOf(QLatin1String("HH"));
        if (hour < 0) hour = format.indexOf(QLatin1String("hh"));
        minute = format.indexOf(QLatin1String("mm"));
        second = format.indexOf(QLatin1String("ss"));
    }
};

bool charMatches(QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); }

// Matches one set "[...]" at mask[mi] (the "["); returns the index after
// "]" and whether c is in the set; -1 when the set is not closed.
qsizetype matchSet(const QString& mask, qsizetype mi, QChar c, bool& in) {
    // A "!" right after "[" negates the set. The first character after it is always a member, so
    // "[]a]" holds "]" and "a". "a-z" is a range; a "-" before "]" is taken as itself. Bounds and
    // c are compared case-folded as UTF-16 units. Example: "[!0-9]" with 'a' gives in = true.
    qsizetype i = mi + 1;
    bool negate = false;
    if (i < mask.size() && mask[i] == u'!') { negate = true; ++i; }
    bool found = false;
    const QChar fc = c.toCaseFolded();
    bool first = true;
    while (i < mask.size() && (first || mask[i] != u']')) {
        first = false;
        QChar lo = mask[i].toCaseFolded();
        QChar hi = lo;
        if (i + 2 < mask.size() && mask[i + 1] == u'-' && mask[i + 2] != u']') {
            hi = mask[i + 2].toCaseFolded();
            i += 3;
        } else {
            ++i;
        }
        if (fc >= lo && fc <= hi) found = true;
    }
    if (i >= mask.size()) return -1;
    in = negate ? !found : found;
    return i + 1;
}

} // namespace

bool ParseFloatTolerant(const QString& text, double& value) {
    // The locale's separator is tried first, then "."; in a locale with "," both "1,5" and "1.5"
    // give 1.5. When the locale's separator is ".", the second attempt repeats the first.
    const QStringView t = QStringView(text).trimmed();
    return parseWithSeparator(t, QLocale().decimalPoint(), value) || parseWithSeparator(t, u".", value);
}

bool ParseFloatLocale(const QString& text, double& value) {
    return parseWithSeparator(QStringView(text).trimmed(), QLocale().decimalPoint(), value);
}

// The separator is taken from the default locale once; a later change of that locale does not
// reach this reader.
TNumberReader::TNumberReader() : sep_(QLocale().decimalPoint()) {}

bool TNumberReader::Read(std::string_view text, double& value) const {
    // Any byte of 0x80 or more sends the text through the QString path, so non-ASCII blanks and
    // characters are handled exactly as ParseFloatTolerant handles them.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return ParseFloatTolerant(QString::fromUtf8(text.data(), qsizetype(text.size())), value);
    // ASCII: the blanks trimmed are those of QString::trimmed.
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return parseWithSeparator(text, sep_, value) || parseWithSeparator(text, u".", value);
}

// Stored with the UTC spec, so its milliseconds since 1970 depend on no time zone.
QDateTime ZeroDateTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC); }

// An invalid date-time counts as the zero date as well.
bool IsZeroDateTime(const QDateTime& value) { return !value.isValid() || value == ZeroDateTime(); }

QDateTime ParseDateByFormat(const QString& format, const QString& text) {
    const FormatPositions f(format);
    DateParts p;
    if (!readDateParts(QStringView(text), f.y4, f.y2, f.month, f.day, f.hour, f.minute, f.second, p))
        return ZeroDateTime();
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second), Qt::UTC);
}

qint64 ZeroDateMsecs() {
    // Computed on the first call and kept; a function-local static is initialised once, even
    // across threads.
    static const qint64 zero = ZeroDateTime().toMSecsSinceEpoch();
    return zero;
}

TDateFormatReader::TDateFormatReader(const QString& format) : format_(format) {
    const FormatPositions f(format);
    year4_ = f.y4;
    year2_ = f.y2;
    month_ = f.month;
    day_ = f.day;
    hour_ = f.hour;
    minute_ = f.minute;
    second_ = f.second;
}

// Milliseconds come straight from the Julian day, without building a QDateTime. Example:
// 02.01.1970 00:00:01 gives days = 1 and (86400 + 1) * 1000 = 86401000, what the UTC QDateTime
// gives.
qint64 TDateFormatReader::ReadMsecs(std::string_view text) const {
    DateParts p;
    if (!readDateParts(text, year4_, year2_, month_, day_, hour_, minute_, second_, p)) return ZeroDateMsecs();
    constexpr qint64 kJulianDay1970 = 2440588;
    const qint64 days = QDate(p.year, p.month, p.day).toJulianDay() - kJulianDay1970;
    return (days * 86400 + p.hour * 3600 + p.minute * 60 + p.second) * qint64(1000);
}

QString FormatDateTime(const QDateTime& value) {
    // An invalid value prints as the zero date.
    const QDateTime v = value.isValid() ? value : ZeroDateTime();
    return v.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

bool MatchesXMask(const QString& text, const QString& pattern) {
    if (text.size() != pattern.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (pattern[i] != u'X' && pattern[i] != text[i]) return false;
    return true;
}

// On a mismatch the last "*" is made to take one more name character and matching resumes after
// it; with no "*" seen, the match fails. Example: "a.qvd" against "*.qvd": "." fails against "a",
// the star takes "a", then ".qvd" matches. A set not holding the character falls to the same
// back-track. Trailing stars match the empty rest; an empty mask matches only an empty name.
bool MatchesFileMask(const QString& name, const QString& mask) {
    // Two-pointer match with one back-track point for the last "*".
    qsizetype ni = 0, mi = 0;
    qsizetype starMi = -1, starNi = 0;
    while (ni < name.size()) {
        if (mi < mask.size()) {
            const QChar m = mask[mi];
            if (m == u'*') {
                starMi = mi++;
                starNi = ni;
                continue;
            }
            if (m == u'?') {
                ++mi;
                ++ni;
                continue;
            }
            if (m == u'[') {
                bool in = false;
                const qsizetype after = matchSet(mask, mi, name[ni], in);
                // This ends the match even where an earlier "*" could still back-track.
                if (after < 0) return false;  // a set without "]" matches nothing
                if (in) {
                    mi = after;
                    ++ni;
                    continue;
                }
            } else if (charMatches(m, name[ni])) {
                ++mi;
                ++ni;
                continue;
            }
        }
        if (starMi < 0) return false;
        mi = starMi + 1;
        ni = ++starNi;
    }
    while (mi < mask.size() && mask[mi] == u'*') ++mi;
    return mi == mask.size();
}

QString StripExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.b.c" gives "a.b", ".hidden" gives an empty string, and a name without "." gives an empty
    // string too, not the name.
    return dot < 0 ? QString() : name.left(dot);
}

QString MaskExtension(const QString& mask) {
    const qsizetype dot = mask.lastIndexOf(u'.');
    if (dot < 0) return QString();
    const QString ext = mask.mid(dot);
    return ext.contains(u'/') || ext.contains(u'\\') ? QString() : ext;
}

bool IsPlainFileName(const QString& name) {
    // A NUL is refused as well, since a name holding one would be cut when passed to the system.
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0)) return false;
    return true;
}

QString NameInLine(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // Compared per UTF-16 unit: U+061C and U+200E-U+200F are direction marks, U+202A-U+202E
        // embeddings and overrides, U+2066-U+2069 isolates.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x061C || u == 0x200E || u == 0x200F ||
            (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            c = u'_';
    }
    return out;
}

namespace {

// ReadFailed, and any status not named, map to ReadFailed.
TFileRead statusOf(const TRegularFileResult& r) {
    switch (r.status) {
    case TRegularFileStatus::Ok: return TFileRead::Ok;
    case TRegularFileStatus::NotOpened: return TFileRead::NotOpened;
    case TRegularFileStatus::NotRegular: return TFileRead::NotRegular;
    case TRegularFileStatus::TooLarge: return TFileRead::TooLarge;
    case TRegularFileStatus::ReadFailed: break;
    }
    return TFileRead::ReadFailed;
}

// Why the file could not be read, as the viewer says it.
QString reasonOf(const TRegularFileResult& r) {
    // Only NotRegular can carry no system error number; the others always give the system's text
    // for r.error.
    switch (r.status) {
    case TRegularFileStatus::Ok: return QString();
    case TRegularFileStatus::NotRegular:
        return r.error ? qt_error_string(r.error) : QStringLiteral("Not a regular file");
    case TRegularFileStatus::TooLarge: return QStringLiteral("The file is too large.");
    case TRegularFileStatus::NotOpened:
    case TRegularFileStatus::ReadFailed: break;
    }
    return qt_error_string(r.error);
}

// The bytes of a file as a QByteArray (new bytes left uninitialised).
class TByteArraySink : public TByteSink {
public:
    explicit TByteArraySink(QByteArray& bytes) : bytes_(bytes) {}
    // ReadRegular sizes the array through this and writes into its storage; QByteArray::resize
    // leaves the new bytes uninitialised.
    char* Resize(std::size_t size) override {
        bytes_.resize(qsizetype(size));
        return bytes_.data();
    }

private:
    QByteArray& bytes_;
};

} // namespace

TFileRead OpenRegularFile(QFile& file, const QString& path, QString* reason) {
    int fd = -1;
    std::uint64_t size = 0;
    // The path is converted with QFile::encodeName, the file-name encoding Qt uses for the system.
    const TRegularFileResult opened = OpenRegular(QFile::encodeName(path).constData(), fd, size);
    if (opened.status != TRegularFileStatus::Ok) {
        if (reason) *reason = reasonOf(opened);
        return statusOf(opened);
    }
    // With AutoCloseHandle the QFile owns the descriptor once open succeeds; when it fails, the
    // descriptor is closed here so it is not left open.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (reason) *reason = file.errorString();
        ::close(fd);
        return TFileRead::NotOpened;
    }
    return TFileRead::Ok;
}

TFileRead ReadRegularFile(const QString& path, qint64 limit, QByteArray& bytes, QString* reason) {
    // The read goes into a local buffer, so bytes stays empty on any failure. A negative limit
    // counts as 0.
    bytes.clear();
    QByteArray buffer;
    TByteArraySink sink(buffer);
    const TRegularFileResult read =
        ReadRegular(QFile::encodeName(path).constData(), std::uint64_t(std::max<qint64>(limit, 0)), sink);
    if (read.status != TRegularFileStatus::Ok) {
        if (reason) *reason = reasonOf(read);
        return statusOf(read);
    }
    bytes = std::move(buffer);
    return TFileRead::Ok;
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error) *error = f.errorString();
        return false;
    }
    // errno is cleared first so that a short write that sets no errno falls back to the file's own
    // error text.
    errno = 0;
    if (f.write(bytes) != bytes.size()) {
        // A write cut short sets no error of the file: the system's reason.
        const int reason = errno;
        if (error) *error = f.error() != QFileDevice::NoError || reason == 0 ? f.errorString() : qt_error_string(reason);
        // cancelWriting drops the new file; the file of that name is left untouched.
        f.cancelWriting();
        return false;
    }
    // commit gives the new file the name; a failure here also leaves the old file as it was.
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

namespace {

void setUp(QProcess& p, const QString& program, const QString& argument) {
    p.setProgram(program);
    // The argument is one list element, so blanks in a path never split it.
    p.setArguments({argument});
    p.setWorkingDirectory(QFileInfo(program).absolutePath());
    p.setStandardInputFile(QProcess::nullDevice());
    // ForwardedChannels lets the started program write to the viewer's own standard output and
    // error.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
}

} // namespace

bool RunDetached(const QString& program, const QString& argument, QString* error) {
    QProcess p;
    setUp(p, program, argument);
    // startDetached uses the settings made above; the started program outlives p.
    if (!p.startDetached()) {
        if (error) *error = p.errorString();
        return false;
    }
    return true;
}

} // namespace qvx
