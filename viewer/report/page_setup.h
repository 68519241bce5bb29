// The page setup of printed reports: header, footer and margins (inches)
// kept in the settings file under [PageSetup]. While the report window
// exists it puts its own values there and gives the old ones back after.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QMarginsF>
#include <QString>
#include <QStringList>

#include "viewer_locale.h"

namespace qvx {

class TSettingsFile;

inline constexpr char kPageSetupSection[] = "PageSetup";

struct TPageSetupValues {
    QString Header;           // empty
    QString Footer;           // "&b&p": the page number at the right
    QMarginsF MarginsInch;    // left 0.4, top 0.2, right 0.4, bottom 0.2
};

// The values the report window sets.
TPageSetupValues DefaultPageSetup();
// The values in effect: the section's values, the defaults where missing or
// not a number.
TPageSetupValues ReadPageSetup(const TSettingsFile& settings);
void WritePageSetup(TSettingsFile& settings, const TPageSetupValues& values);

// Saves the section's values and writes the window's own (only when the
// section exists); Restore writes the saved values back.
class TPageSetupGuard {
public:
    explicit TPageSetupGuard(TSettingsFile& settings);
    ~TPageSetupGuard();
    TPageSetupGuard(const TPageSetupGuard&) = delete;
    TPageSetupGuard& operator=(const TPageSetupGuard&) = delete;
    void Restore();

private:
    TSettingsFile& settings_;
    QStringList names_, values_;
    bool saved_ = false;
};

// What the codes of a header or footer stand for on one printed page.
struct TPageTextContext {
    int Page = 1;           // &p
    int Pages = 1;          // &P
    QString Title;          // &w: the page's title
    QString Url;            // &u: the page's address
    QDateTime Now;          // &d, &D, &t, &T
    QLocale Locale = ViewerLocale();  // how dates and times are written: the viewer's way
};

// Text of a footer or header with its codes filled in: &p page number,
// &P page count, &w page title, &u address, &d short date, &D long date,
// &t time, &T 24-hour time, && an ampersand, &b alignment break (text
// before the first &b is left-aligned, text after the last one right-
// aligned, text between centred); codes it does not know are dropped.
struct TPageTextParts {
    QString Left, Center, Right;
    bool IsEmpty() const { return Left.isEmpty() && Center.isEmpty() && Right.isEmpty(); }
};
TPageTextParts ExpandPageText(const QString& text, const TPageTextContext& context);
TPageTextParts ExpandPageText(const QString& text, int page, int pages);

} // namespace qvx
