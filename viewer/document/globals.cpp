#include "globals.h"

#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <cstdlib>

namespace qvx {
namespace {

// Accepts [sign] digits [sep digits] [e [sign] digits], or [sign] sep digits
// ..., with blanks around; the separator is sep only.
bool parseWithSeparator(const QString& input, const QString& sep, double& value) {
    const QString text = input.trimmed();
    if (text.isEmpty() || sep.isEmpty()) return false;
    QByteArray plain;
    plain.reserve(text.size() + 1);
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (text[i] == u'+' || text[i] == u'-') plain += char(text[i++].unicode());
    int digits = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') { plain += char(text[i++].unicode()); ++digits; }
    if (i < n && text.mid(i, sep.size()) == sep) {
        i += sep.size();
        plain += '.';
        while (i < n && text[i] >= u'0' && text[i] <= u'9') { plain += char(text[i++].unicode()); ++digits; }
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        plain += 'e';
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) plain += char(text[i++].unicode());
        int expDigits = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') { plain += char(text[i++].unicode()); ++expDigits; }
        if (expDigits == 0) return false;
    }
    if (i != n) return false;
    char* end = nullptr;
    const double v = std::strtod(plain.constData(), &end);
    if (end != plain.constData() + plain.size()) return false;
    value = v;
    return true;
}

// A field of the date text: leading blanks, an optional sign, digits.
bool fieldNumber(const QString& text, qsizetype pos, qsizetype len, int& value) {
    if (pos < 0 || pos >= text.size()) return false;
    const QString part = text.mid(pos, len);
    qsizetype i = 0;
    while (i < part.size() && part[i] == u' ') ++i;
    bool neg = false;
    if (i < part.size() && (part[i] == u'+' || part[i] == u'-')) neg = part[i++] == u'-';
    if (i >= part.size()) return false;
    long v = 0;
    for (; i < part.size(); ++i) {
        if (part[i] < u'0' || part[i] > u'9') return false;
        v = v * 10 + (part[i].unicode() - u'0');
    }
    value = int(neg ? -v : v);
    return true;
}

int dateField(const QString& format, const QString& text, const char* code, int fallback) {
    const qsizetype at = format.indexOf(QLatin1String(code));
    if (at < 0) return fallback;
    int v;
    return fieldNumber(text, at, qsizetype(std::strlen(code)), v) ? v : fallback;
}

bool charMatches(QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); }

// Matches one set "[...]" at mask[mi] (the "["); returns the index after
// "]" and whether c is in the set; -1 when the set is not closed.
qsizetype matchSet(const QString& mask, qsizetype mi, QChar c, bool& in) {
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
    return parseWithSeparator(text, QLocale().decimalPoint(), value) ||
           parseWithSeparator(text, QStringLiteral("."), value);
}

bool ParseFloatLocale(const QString& text, double& value) {
    return parseWithSeparator(text, QLocale().decimalPoint(), value);
}

QDateTime ZeroDateTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC); }

bool IsZeroDateTime(const QDateTime& value) { return !value.isValid() || value == ZeroDateTime(); }

QDateTime ParseDateByFormat(const QString& format, const QString& text) {
    int year = 0;
    const qsizetype y4 = format.indexOf(QLatin1String("yyyy"));
    if (y4 >= 0) {
        if (!fieldNumber(text, y4, 4, year)) year = 0;
    } else {
        const qsizetype y2 = format.indexOf(QLatin1String("yy"));
        if (y2 >= 0) {
            int v;
            year = fieldNumber(text, y2, 2, v) ? v + 2000 : 2000;
        }
    }
    const int month = dateField(format, text, "MM", 0);
    const int day = dateField(format, text, "dd", 0);
    if (year == 0 || month == 0 || day == 0) return ZeroDateTime();
    int hour = dateField(format, text, "HH", -1);
    if (format.indexOf(QLatin1String("HH")) < 0) hour = dateField(format, text, "hh", -1);
    const int minute = dateField(format, text, "mm", -1);
    const int second = dateField(format, text, "ss", -1);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return ZeroDateTime();
    const QDate date(year, month, day);
    // An impossible calendar date (31.02, month 13, year beyond 9999) is no date.
    if (!date.isValid() || year < 1 || year > 9999) return ZeroDateTime();
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

QString FormatDateTime(const QDateTime& value) {
    const QDateTime v = value.isValid() ? value : ZeroDateTime();
    return v.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

bool MatchesXMask(const QString& text, const QString& pattern) {
    if (text.size() != pattern.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (pattern[i] != u'X' && pattern[i] != text[i]) return false;
    return true;
}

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
    return dot < 0 ? QString() : name.left(dot);
}

QString MaskExtension(const QString& mask) {
    const qsizetype dot = mask.lastIndexOf(u'.');
    if (dot < 0) return QString();
    const QString ext = mask.mid(dot);
    return ext.contains(u'/') || ext.contains(u'\\') ? QString() : ext;
}

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0)) return false;
    return true;
}

namespace {

void setUp(QProcess& p, const QString& program, const QString& argument) {
    p.setProgram(program);
    p.setArguments({argument});
    p.setWorkingDirectory(QFileInfo(program).absolutePath());
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedChannels);
}

} // namespace

bool RunAndWait(const QString& program, const QString& argument, QString* error) {
    QProcess p;
    setUp(p, program, argument);
    p.start();
    if (!p.waitForStarted(-1)) {
        if (error) *error = p.errorString();
        return false;
    }
    p.waitForFinished(-1);
    return true;
}

bool RunDetached(const QString& program, const QString& argument, QString* error) {
    QProcess p;
    setUp(p, program, argument);
    if (!p.startDetached()) {
        if (error) *error = p.errorString();
        return false;
    }
    return true;
}

} // namespace qvx
