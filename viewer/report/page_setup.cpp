#include "page_setup.h"

#include "settings_file.h"

namespace qvx {

namespace {

const QString kSection = QString::fromLatin1(kPageSetupSection);

double readInch(const TSettingsFile& s, const char* key, double def) {
    bool ok = false;
    const double v = s.ReadString(kSection, QString::fromLatin1(key)).trimmed().toDouble(&ok);
    return ok && v >= 0 && v < 10 ? v : def;
}

QString inch(double v) { return QString::number(v, 'g', 6); }

} // namespace

TPageSetupValues DefaultPageSetup() {
    TPageSetupValues v;
    v.Footer = QStringLiteral("&b&p");
    v.MarginsInch = QMarginsF(0.4, 0.2, 0.4, 0.2);
    return v;
}

TPageSetupValues ReadPageSetup(const TSettingsFile& s) {
    const TPageSetupValues d = DefaultPageSetup();
    TPageSetupValues v;
    v.Header = s.ValueExists(kSection, QStringLiteral("header")) ? s.ReadString(kSection, QStringLiteral("header"))
                                                                 : d.Header;
    v.Footer = s.ValueExists(kSection, QStringLiteral("footer")) ? s.ReadString(kSection, QStringLiteral("footer"))
                                                                 : d.Footer;
    v.MarginsInch = QMarginsF(readInch(s, "margin_left", d.MarginsInch.left()),
                              readInch(s, "margin_top", d.MarginsInch.top()),
                              readInch(s, "margin_right", d.MarginsInch.right()),
                              readInch(s, "margin_bottom", d.MarginsInch.bottom()));
    return v;
}

void WritePageSetup(TSettingsFile& s, const TPageSetupValues& v) {
    s.WriteString(kSection, QStringLiteral("header"), v.Header);
    s.WriteString(kSection, QStringLiteral("footer"), v.Footer);
    s.WriteString(kSection, QStringLiteral("margin_left"), inch(v.MarginsInch.left()));
    s.WriteString(kSection, QStringLiteral("margin_right"), inch(v.MarginsInch.right()));
    s.WriteString(kSection, QStringLiteral("margin_top"), inch(v.MarginsInch.top()));
    s.WriteString(kSection, QStringLiteral("margin_bottom"), inch(v.MarginsInch.bottom()));
}

TPageSetupGuard::TPageSetupGuard(TSettingsFile& settings) : settings_(settings) {
    if (!settings_.SectionExists(kSection)) return;
    for (const QString& k : settings_.ReadSection(kSection)) {
        names_ << k;
        values_ << settings_.ReadString(kSection, k);
    }
    saved_ = true;
    WritePageSetup(settings_, DefaultPageSetup());
}

TPageSetupGuard::~TPageSetupGuard() { Restore(); }

void TPageSetupGuard::Restore() {
    if (!saved_) return;
    saved_ = false;
    for (int i = 0; i < names_.size(); ++i) settings_.WriteString(kSection, names_[i], values_[i]);
}

TPageTextParts ExpandPageText(const QString& text, int page, int pages) {
    QStringList parts{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'&' || i + 1 >= text.size()) {
            parts.last() += c;
            continue;
        }
        const QChar code = text[++i];
        if (code == u'p')
            parts.last() += QString::number(page);
        else if (code == u'P')
            parts.last() += QString::number(pages);
        else if (code == u'&')
            parts.last() += u'&';
        else if (code == u'b' || code == u'B')
            parts << QString();
    }
    TPageTextParts r;
    if (parts.size() == 1) {
        r.Left = parts[0];
    } else if (parts.size() == 2) {
        r.Left = parts[0];
        r.Right = parts[1];
    } else {
        r.Left = parts[0];
        r.Center = parts[1];
        r.Right = parts.mid(2).join(QString());
    }
    return r;
}

} // namespace qvx
