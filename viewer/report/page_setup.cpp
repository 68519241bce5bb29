/*
 * Reads, writes and temporarily replaces the report page setup kept in one section of the settings
 * file. The same code expands the codes of a header or footer into left, centre and right text for
 * one page. ReadPageSetup falls back to DefaultPageSetup key by key, and WritePageSetup writes all
 * six keys inside one Update. TPageSetupGuard saves the section's entries, writes the defaults
 * over them, and writes the saved entries back once, through Restore or its destructor.
 */
#include "page_setup.h"

#include "settings_file.h"

namespace qvx {

namespace {

const QString kSection = QString::fromLatin1(kPageSetupSection);

// A margin is used only when it reads as a number from 0 up to, but not including, 10 inches;
// "abc", "-1" and "12" all give def.
double readInch(const TSettingsFile& s, const char* key, double def) {
    bool ok = false;
    const double v = s.ReadString(kSection, QString::fromLatin1(key)).trimmed().toDouble(&ok);
    return ok && v >= 0 && v < 10 ? v : def;
}

// Up to six significant digits, so 0.4 is written as "0.4" and readInch reads it back unchanged.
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
    // A key that exists wins even when it is empty, so an empty stored footer removes the default
    // page number.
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

void WritePageSetup(TSettingsFile& settings, const TPageSetupValues& v) {
    settings.Update([&v](TSettingsFile& s) {
        s.WriteString(kSection, QStringLiteral("header"), v.Header);
        s.WriteString(kSection, QStringLiteral("footer"), v.Footer);
        s.WriteString(kSection, QStringLiteral("margin_left"), inch(v.MarginsInch.left()));
        s.WriteString(kSection, QStringLiteral("margin_right"), inch(v.MarginsInch.right()));
        s.WriteString(kSection, QStringLiteral("margin_top"), inch(v.MarginsInch.top()));
        s.WriteString(kSection, QStringLiteral("margin_bottom"), inch(v.MarginsInch.bottom()));
    });
}

TPageSetupGuard::TPageSetupGuard(TSettingsFile& settings) : settings_(settings) {
    // Without the section nothing is saved or written, and Restore then does nothing.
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
    // Cleared first, so a second Restore, or the destructor after an explicit Restore, writes
    // nothing again.
    saved_ = false;
    settings_.Update([this](TSettingsFile& s) {
        for (int i = 0; i < names_.size(); ++i) s.WriteString(kSection, names_[i], values_[i]);
    });
}

TPageTextParts ExpandPageText(const QString& text, const TPageTextContext& cx) {
    // parts always holds at least one string, and each &b or &B starts a new one.
    QStringList parts{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A lone "&" at the very end of the text is kept as text.
        if (c != u'&' || i + 1 >= text.size()) {
            parts.last() += c;
            continue;
        }
        // The code character is consumed together with its "&", so an unknown code such as "&x"
        // adds nothing.
        switch (text[++i].unicode()) {
        case u'p': parts.last() += QString::number(cx.Page); break;
        case u'P': parts.last() += QString::number(cx.Pages); break;
        case u'w': parts.last() += cx.Title; break;
        case u'u': parts.last() += cx.Url; break;
        case u'd': parts.last() += cx.Locale.toString(cx.Now.date(), QLocale::ShortFormat); break;
        case u'D': parts.last() += cx.Locale.toString(cx.Now.date(), QLocale::LongFormat); break;
        case u't': parts.last() += cx.Locale.toString(cx.Now.time(), QLocale::ShortFormat); break;
        // &T does not use the locale and always writes 24-hour time.
        case u'T': parts.last() += cx.Now.time().toString(QStringLiteral("HH:mm:ss")); break;
        case u'&': parts.last() += u'&'; break;
        case u'b':
        case u'B': parts << QString(); break;
        default: break;
        }
    }
    TPageTextParts r;
    r.Left = parts.first();
    // One break splits the text into left and right. With more breaks, every middle part is joined
    // into the centre: "a&bb&bc&bd" gives left "a", centre "bc" and right "d". The default "&b&p"
    // gives an empty left and the page number at the right.
    if (parts.size() == 2) {
        r.Right = parts[1];
    } else if (parts.size() > 2) {
        r.Center = parts.mid(1, parts.size() - 2).join(QString());
        r.Right = parts.last();
    }
    return r;
}

TPageTextParts ExpandPageText(const QString& text, int page, int pages) {
    // The other fields keep their defaults: an empty title and address, a default-constructed Now
    // and the viewer's locale.
    TPageTextContext cx;
    cx.Page = page;
    cx.Pages = pages;
    return ExpandPageText(text, cx);
}

} // namespace qvx
