/*
 * Produces a report's HTML from its page text. Each tag is handed to HandleTag, which fills it
 * from the log's RootXml, PribXml and DataXml documents, from the frame tables and chart source
 * set on the handler, or from XSLT runs. PrepareXsl is meant to run every style sheet of the text
 * in one batch before Produce; ApplyXslTag then takes those outputs in tag order and runs an
 * unprepared sheet alone. Produce also gathers in sheetRuns_ where each later sheet of a paged
 * table begins, from offsets BuildFrameTable leaves in tagSheets_. Archive members are read
 * through readPage, and stopped sheets and start errors are gathered as warnings.
 */
#include "report_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

#include "chart_palette.h"
#include "codepage_qt.h"
#include "frame_table.h"
#include "globals.h"
#include "log_document.h"
#include "messages.h"
#include "settings_file.h"
#include "xml_document.h"
#include "viewer_locale.h"
#include "xsl_producer.h"

namespace qvx {

namespace {

// Every set of built rows is joined with it, and BuildFrameTable's sheet offsets count its two
// characters per line.
const QString kCrLf = QStringLiteral("\r\n");

// Largest side of a chart picture: a larger request is cut to it.
constexpr int kMaxPictureSide = 10000;

// A value of the log as text of the report's HTML: "<", ">", "&" and the
// double quote are written as references.
QString esc(const QString& s) { return s.toHtmlEscaped(); }

// A cell holding a value of the log.
QString td(const QString& s) { return QStringLiteral("<TD>") + esc(s) + QStringLiteral("</TD>"); }

// Fixed notation with the locale's decimal separator and no grouping.
QString fixed2(double v) {
    // Format 'f' uses no grouping and always a '.', which is swapped for the locale's separator.
    // For example, 12.5 becomes "12.50", or "12,50" where the separator is a comma.
    QString s = QString::number(v, 'f', 2);
    const QString dp = QLocale::system().decimalPoint();
    if (dp != QLatin1String(".")) s.replace(u'.', dp);
    return s;
}

// A file name for a picture: the name part of what the page asks for.
QString pictureFileName(const QString& fname) {
    // Backslashes become slashes so that either kind of folder part is cut off: "charts\p1.png"
    // gives "p1.png". A result that IsPlainFileName refuses gives an empty name, and the tag then
    // yields nothing.
    QString s = fname;
    s.replace(u'\\', u'/');
    s = s.mid(s.lastIndexOf(u'/') + 1).trimmed();
    return IsPlainFileName(s) ? s : QString();
}

// What replaces an apply_xsl tag whose sheet cannot be applied: the sheet
// named as the page names it, as text (a file name is no markup).
QString xslFailed(const QString& templ) { return QStringLiteral("ошибка обработки ") + esc(templ); }

int pictureSide(const TTagParams& params, const char* name) {
    // A value of -5 becomes 0, and 20000 becomes 10000.
    const int v = params.IntValue(QString::fromLatin1(name), 0);
    return std::clamp(v, 0, kMaxPictureSide);
}

// A path below base made of the relative parts of rel (no "..", not absolute).
QString pathBelow(const QString& base, QString rel) {
    rel.replace(u'\\', u'/');
    // An empty path, a leading slash and an absolute path are all refused.
    if (rel.isEmpty() || rel.startsWith(u'/') || QDir::isAbsolutePath(rel)) return QString();
    const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QString();
    // Empty parts from doubled slashes are dropped, while ".", ".." and any ':' refuse the whole
    // path. For example, "xsl\\a.xsl" gives base/xsl/a.xsl, and "../a.xsl" gives an empty path.
    for (const QString& p : parts)
        if (p == u".." || p == u"." || p.contains(u':')) return QString();
    return QDir(base).filePath(parts.join(u'/'));
}

} // namespace

TReportTagHandler::TReportTagHandler(const TLogDocument& doc, const TAppPaths& paths) : doc_(doc), paths_(paths) {}

QByteArray TReportTagHandler::readPage(const QString& name, bool* signedMember) const {
    TMemberSign sign = TMemberSign::Unlisted;
    QString error;
    const QByteArray bytes = doc_.ReadReportPage(name, &sign, &error);
    // Set before any throw. Only a Signed member that yielded bytes counts as signed, so an empty
    // read never signs its tag.
    if (signedMember) *signedMember = sign == TMemberSign::Signed && !bytes.isEmpty();
    // A member that is there but cannot be read is no member left out.
    if (!error.isEmpty()) throw EReportError(error);
    if (sign == TMemberSign::Changed)
        throw EReportError(QString::fromUtf8(msg::kReportPageRefused) + name);
    // An unlisted name with no bytes is not in the archive and marks nothing.
    if (sign == TMemberSign::Unlisted && !bytes.isEmpty()) pagesUnsigned_ = true;
    return bytes;
}

QString TReportTagHandler::ReadReportPageText(const QString& name) const { return FromCp1251(readPage(name)); }

QString TReportTagHandler::Produce(const QString& text) { return Produce(text, -1, nullptr); }

QString TReportTagHandler::Produce(const QString& text, qsizetype textPlace, qsizetype* resultPlace) {
    // Cleared for each production, so offsets of an earlier production never carry over.
    sheetRuns_.clear();
    tagSheets_.clear();
    TProduceTrace trace;
    // Runs after each replacement. Offsets that a tag left relative to its own text are moved by
    // the place the trace gives: a table whose second sheet begins 500 characters in, replaced at
    // 1200, records 1700. Each tag's offsets form one run, and tags that left none add no run.
    trace.Replaced = [this](qsizetype at) {
        if (tagSheets_.isEmpty()) return;
        for (qsizetype& sheet : tagSheets_) sheet += at;
        sheetRuns_ << tagSheets_;
        tagSheets_.clear();
    };
    // The given place in the page text is traced through production, and the first traced place is
    // returned, or -1 when none came back.
    if (textPlace >= 0) trace.TextPlaces << textPlace;
    const QString out =
        ProduceContent(text, [this](const QString& n, const TTagParams& p) { return HandleTag(n, p); }, &trace);
    if (resultPlace) *resultPlace = trace.ResultPlaces.isEmpty() ? -1 : trace.ResultPlaces.first();
    return out;
}

QString TReportTagHandler::HandleTag(const QString& name, const TTagParams& params) {
    const TXmlElement root = doc_.RootXml().Root();
    const TXmlElement prib = doc_.PribXml().Root();
    auto is = [&name](const char* n) { return name == QLatin1String(n); };

    if (is("root_param")) {
        // An inactive RootXml gives a fixed error row instead of a lookup.
        if (!doc_.RootXml().Active())
            return QStringLiteral("<TR><TD>Parameter incorrect</TD><TD>Error</TD></TR>");
        // The tag's name parameter is used as the child element's name, and the row holds that
        // element's text and its val attribute.
        const TXmlElement e = root.Child(params.Value(QStringLiteral("name")).toUtf8().constData());
        return QStringLiteral("<TR><TD>%1</TD><TD>%2</TD></TR>").arg(esc(e.Text()), esc(e.Attr("val")));
    }
    if (is("root_begin_time")) return esc(root.Child("devOpTime").Attr("BeginDT"));
    if (is("root_end_time")) return esc(root.Child("devOpTime").Attr("EndDT"));
    if (is("root_time_format")) return esc(root.Child("devOpTime").Attr("DTformat"));
    if (is("root_filename")) return esc(QFileInfo(doc_.LogPath()).fileName());
    if (is("root_prib_filename")) return esc(root.Child("flDevParamDescr").Attr("fname"));
    if (is("root_data_filename")) return esc(root.Child("flDevData").Attr("fname"));
    if (is("lli_table"))
        return BuildLongTermRows(params.Value(QStringLiteral("name")), params.Value(QStringLiteral("rows")));
    if (is("lli_chart")) return chartPicture(true, params);
    if (is("data_chart")) return chartPicture(false, params);
    if (is("data_chart_legend")) return BuildLegendRows();
    if (is("prib_name")) return esc(prib.Child("Title").Text());
    if (is("prib_descr")) return esc(prib.Child("Description").Text());
    if (is("prib_typeid")) return esc(prib.Attr("TypeID"));
    if (is("prib_mdf")) return esc(prib.Attr("Mdf"));
    if (is("prib_param")) return BuildParamRows(params.Value(QStringLiteral("id")));
    if (is("data_table") || is("rst_table"))
        return BuildFrameTable(is("data_table") ? 0 : 1, params.Value(QStringLiteral("cols")),
                               params.Value(QStringLiteral("caption")),
                               params.IntValue(QStringLiteral("rowcount"), -1), &tagSheets_);
    if (is("apply_xsl"))
        return ApplyXslTag(params.Value(QStringLiteral("src")), params.Value(QStringLiteral("template")));
    if (is("use_css")) return UseCss(params.Value(QStringLiteral("src")));
    // Unknown tag names are replaced by nothing.
    return QString();
}

QString TReportTagHandler::chartPicture(bool longTerm, const TTagParams& params) {
    const QString file = pictureFileName(params.Value(QStringLiteral("fname")));
    // Without a chart source, a usable name, or a picture folder set by SetReportFiles, no picture
    // is saved and the tag yields nothing.
    if (!pictures_ || file.isEmpty() || filesDir_.isEmpty()) return QString();
    const QString path = QDir(filesDir_).filePath(file);
    const int width = pictureSide(params, "width"), height = pictureSide(params, "height");
    QString error;
    if (longTerm) {
        const int saved =
            pictures_->SaveLongTermCharts(params.Value(QStringLiteral("name")), path, width, height, &error);
        // Below 0 is a failure that throws and ends the whole production; 0 means nothing was
        // saved, so nothing is shown.
        if (saved < 0) throw EReportError(error);
        if (saved == 0) return QString();
    } else if (!pictures_->SaveDataChart(path, width, height, &error)) {
        throw EReportError(error);
    }
    // Yields the prefixed picture name, escaped and in double quotes, for use as a value in the
    // page's markup.
    return u'"' + esc(filesPrefix_ + file) + u'"';
}

QString TReportTagHandler::BuildLongTermRows(const QString& tableName, const QString& rowNames) const {
    if (!doc_.DataXml().Active() || tableName.isEmpty()) return QString();
    const TXmlElement table = doc_.DataXml().Root().Child("TableList").Child(tableName.toUtf8().constData());
    if (!table) return QString();
    QStringList wanted;
    // Names are trimmed, so "a, b" matches a and b.
    for (const QString& r : rowNames.split(u',', Qt::SkipEmptyParts)) wanted << r.trimmed();
    QString y = table.Attr("Ylabel"), x = table.Attr("Xlabel");
    if (y.isEmpty()) y = QStringLiteral("параметр");
    if (x.isEmpty()) x = QStringLiteral("значение");
    QStringList lines{QStringLiteral("<TR>"), td(y), td(x), QStringLiteral("</TR>")};
    for (const TXmlElement& c : table.Children()) {
        // An empty rowNames keeps every child; otherwise only children whose element name is
        // listed are kept.
        if (!rowNames.isEmpty() && !wanted.contains(c.Name())) continue;
        lines << QStringLiteral("<TR>") << td(c.Text()) << td(c.Attr("val")) << QStringLiteral("</TR>");
    }
    return lines.join(kCrLf);
}

QString TReportTagHandler::BuildLegendRows() const {
    if (!pictures_) return QString();
    const TPrmLimits& limits = doc_.Params().Limits;
    const TXmlElement params = doc_.PribXml().Root().Child("Parameters");
    QStringList lines;
    const QList<TLegendEntry> legend = pictures_->Legend();
    // k is the entry's place in the whole legend, unchecked entries included, so a row's colour
    // stays that of its series even when earlier entries are hidden.
    for (int k = 0; k < legend.size(); ++k) {
        const TLegendEntry& e = legend[k];
        if (!e.Checked) continue;
        const TXmlElement p =
            e.Column >= 0 && e.Column < limits.size() ? params.ChildAt(limits[e.Column].NodeIndex) : TXmlElement();
        const TXmlElement title = p.Child("Title");
        lines << QStringLiteral("<TR>") << QStringLiteral("<TD><HR COLOR=%1></TD>").arg(SeriesColorHtml(k))
              << td(title.Attr("ShortName")) << td(title.Text()) << td(p.Attr("max")) << td(title.Attr("EI"))
              << QStringLiteral("</TR>");
    }
    return lines.join(kCrLf);
}

QString TReportTagHandler::BuildParamRows(const QString& id) const {
    const TPrmLimits& limits = doc_.Params().Limits;
    const TXmlElement params = doc_.PribXml().Root().Child("Parameters");
    bool isNumber = false;
    // The id is read as decimal, so "3" selects column 3 only when its kind matches. "digitals"
    // and "analogs" select every column of that kind.
    const int number = id.toInt(&isNumber, 10);
    QStringList lines;
    // Starts at 1, so column 0 is never listed.
    for (int c = 1; c < limits.size(); ++c) {
        const TPrmLimit& l = limits[c];
        const bool thisOne = isNumber && number == c;
        if (l.Kind == kColumnDigital && (thisOne || id == QLatin1String("digitals"))) {
            const TXmlElement p = params.ChildAt(l.NodeIndex);
            const QList<TXmlElement> bits = p.Child("BitList").Children();
            int count = 0;
            // Only Bit children are counted and listed; other children of BitList are skipped.
            for (const TXmlElement& b : bits) count += b.Name() == QLatin1String("Bit");
            lines << QStringLiteral("<TR>") << td(p.Child("Title").Text()) << td(QString::number(count))
                  << QStringLiteral("<TD>");
            for (const TXmlElement& b : bits)
                if (b.Name() == QLatin1String("Bit"))
                    lines << u'[' + esc(b.Attr("Position")) + QStringLiteral("] : ") + esc(b.Text()) +
                                 QStringLiteral("<BR>");
            lines << QStringLiteral("</TD>") << QStringLiteral("</TR>");
        } else if (l.Kind == kColumnAnalog && (thisOne || id == QLatin1String("analogs"))) {
            const TXmlElement title = params.ChildAt(l.NodeIndex).Child("Title");
            // NoMax shows "Н/У" instead of a number; otherwise the maximum is shown with two
            // decimals through fixed2.
            lines << QStringLiteral("<TR>") << td(title.Attr("ShortName")) << td(title.Text())
                  << (l.NoMax ? QStringLiteral("<TD>Н/У</TD>") : td(fixed2(l.MaxValue))) << td(title.Attr("EI"))
                  << QStringLiteral("</TR>");
        }
    }
    return lines.join(kCrLf);
}

QString TReportTagHandler::BuildFrameTable(int t, const QString& cols, const QString& caption, int rowCount,
                                           QList<qsizetype>* sheetStarts) const {
    if (sheetStarts) sheetStarts->clear();
    // t == 1 takes the second table; any other t takes the first and counts as the data table.
    const TReportTable& rt = tables_[t == 1 ? 1 : 0];
    const TFrameTable* tab = rt.Table;
    if (!tab || tab->Limits().isEmpty()) return QString();
    const bool dataTable = t != 1;
    const int colCount = tab->ColumnCount();

    QList<int> colList;
    const QString trimmedCols = cols.trimmed();
    // Numbers that do not parse are dropped, so "2, x, 5" gives 2 and 5.
    for (const QString& s : trimmedCols.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int v = s.trimmed().toInt(&ok, 10);
        if (ok) colList << v;
    }
    QList<int> included;
    for (int c = 0; c < colCount; ++c) {
        bool in;
        // "all" includes every column. An empty list uses the table's visibility callback, or
        // every column when there is none. Otherwise only the listed numbers are included.
        if (trimmedCols == QLatin1String("all"))
            in = true;
        else if (trimmedCols.isEmpty())
            in = rt.ColumnVisible ? rt.ColumnVisible(c) : true;
        else
            in = colList.contains(c);
        if (in) included << c;
    }

    // The heading always opens with the number and date columns. Only included columns from 2 up
    // add a heading and a COL, and k counts them for the day heading's span.
    QStringList heading{QStringLiteral("<TR>"), QStringLiteral("<TH>№</TH>"), QStringLiteral("<TH>Дата/время</TH>")};
    QStringList colGroup{QStringLiteral("<COLGROUP>"), QStringLiteral("<COL align=\"center\">")};
    int k = 0;
    for (int c : included) {
        if (c < 2) continue;
        ++k;
        heading << QStringLiteral("<TH>%1</TH>").arg(esc(tab->Header(c)));
        colGroup << (tab->Limit(c).Kind == kColumnAnalog ? QStringLiteral("<COL align=\"right\">")
                                                         : QStringLiteral("<COL align=\"center\">"));
    }
    heading << QStringLiteral("</TR>");
    const QString firstLine = QStringLiteral("<table class=\"rp_data\"; cellspacing= 0; align=\"center\";>");

    QStringList lines;
    lines << firstLine << QStringLiteral("<caption>") + caption + QStringLiteral("</caption>") << heading << colGroup;

    const QString fmt = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    QDate day;  // remembered day, none at the start
    int written = 0;
    QList<qsizetype> sheetLines;  // the lines each later sheet begins with
    // Row 0 is never written; rows 1 to RowCount - 1 are.
    const int last = tab->RowCount() - 1;
    for (int r = 1; r <= last; ++r) {
        // The empty row of a table that took no frame (or was never loaded)
        // has no date: no day heading, no row.
        if (tab->Kind(r) == TRowKind::Empty) continue;
        // Column 1 is parsed with fmt, and both the interval filter and the day heading use the
        // result.
        const QDateTime tr = ParseDateByFormat(fmt, tab->Cell(1, r));
        if (rows_.Choice == TRowChoice::Interval && (tr < rows_.Begin || tr > rows_.End)) continue;
        // The Selection choice filters only the data table; the other table ignores flags.
        if (dataTable && rows_.Choice == TRowChoice::Selection && !tab->Flagged(r)) continue;
        // The day is tracked for both tables, but a day heading is written only in the data table.
        if (!day.isValid() || tr.date() != day) {
            day = tr.date();
            if (dataTable)
                lines << QStringLiteral("<TR>") << QStringLiteral("<TH></TH>")
                      << QStringLiteral("<TH align=\"center\">%1</TH>")
                             .arg(ViewerLocale().toString(tr.date(), QLocale::ShortFormat))
                      << QStringLiteral("<TH COLSPAN=%1></TH>").arg(k) << QStringLiteral("</TR>");
        }
        // A row with an empty column 2 is skipped after the day check, so it can still open a day
        // heading.
        if (tab->Cell(2, r).isEmpty()) continue;
        lines << QStringLiteral("<TR>");
        for (int c : included) {
            QString text = tab->Cell(c, r);
            if (dataTable && c < 2) {
                // In the data table, columns 0 and 1 keep their last 8 characters; for a
                // dd.MM.yyyy hh:mm:ss value that is the hh:mm:ss part.
                text = text.right(8);
            } else if (c >= 2) {
                const TPrmLimit& l = tab->Limit(c);
                // Only non-empty analog cells that are not calculated are checked. A value outside
                // the limits becomes '#' of the same length ("123.4" with a max of 100 gives
                // "#####"), and text that does not parse becomes '?'.
                if (l.Kind == kColumnAnalog && !l.IsCalc && !text.isEmpty()) {
                    double v = 0;
                    if (ParseFloatTolerant(text, v)) {
                        if ((!l.NoMin && v < l.MinValue) || (!l.NoMax && v > l.MaxValue))
                            text = QString(text.size(), u'#');
                    } else {
                        text = QString(text.size(), u'?');
                    }
                }
            }
            lines << td(text);
        }
        lines << QStringLiteral("</TR>");
        ++written;
        // A rowCount of 0 or less (-1 when the tag has none) never breaks. With 30, a sheet ends
        // after written rows 30, 60 and so on; day headings and skipped rows are not counted.
        if (rowCount > 0 && written % rowCount == 0) {
            lines << QStringLiteral("</TABLE><br>") << QStringLiteral("<!-- Начало новой страницы -->")
                  << QStringLiteral("<hr class=\"pagebreak\"> <br class=\"pagebreak\">");
            // The next sheet begins with the next line.
            sheetLines << lines.size();
            lines << firstLine << QStringLiteral("<caption>") + caption + QStringLiteral(" (продолжение)</caption>")
                  << heading << colGroup;
            // Cleared so that each continuation sheet of the data table opens with its day
            // heading.
            day = QDate();
        }
    }
    lines << QStringLiteral("</TABLE>");
    if (sheetStarts) {
        // The lines' places in the joined text.
        qsizetype at = 0, line = 0;
        // Each line before a sheet's first line adds its length plus kCrLf's two characters,
        // matching the join: lines of 10 and 20 characters give 34. line and at carry over between
        // sheets, so each line is counted once.
        for (const qsizetype sheet : sheetLines) {
            for (; line < sheet; ++line) at += lines[line].size() + kCrLf.size();
            *sheetStarts << at;
        }
    }
    return lines.join(kCrLf);
}

TReportTagHandler::TXslTag TReportTagHandler::resolveXsl(const QString& src, const QString& templ) const {
    TXslTag tag;
    // Source names are compared ignoring case. Any other name gets an error text and no Source.
    if (src.compare(QLatin1String("ROOT"), Qt::CaseInsensitive) == 0)
        tag.Source = &doc_.RootXml();
    else if (src.compare(QLatin1String("PRIB"), Qt::CaseInsensitive) == 0)
        tag.Source = &doc_.PribXml();
    else if (src.compare(QLatin1String("DATA"), Qt::CaseInsensitive) == 0)
        tag.Source = &doc_.DataXml();
    else {
        tag.Replacement = QStringLiteral("указан неверный источник данных");
        return tag;
    }
    const QString failed = xslFailed(templ);
    // readPage may throw for a refused or unreadable member, and it sets tag.Signed.
    QByteArray sheet = readPage(templ, &tag.Signed);
    QString alt = templ;
    alt.replace(u'\\', u'/');
    // In an archive, a name not found as written is tried again with slashes.
    if (sheet.isEmpty() && doc_.ArchiveMode()) sheet = readPage(alt, &tag.Signed);
    // The log's own sheet, which sign.txt lists, is gone: none other in its place.
    if (sheet.isEmpty() && doc_.IsMissingMember(templ) && (alt == templ || doc_.IsMissingMember(alt))) {
        tag.Replacement = failed;
        return tag;
    }
    // Reached only when no listed member has gone. The sheet is read from the program folder,
    // capped at kMaxDocumentSize, and an empty file fails. Its tag stays unsigned because the last
    // readPage found no bytes.
    if (sheet.isEmpty()) {
        // A sheet of the program's own folder; nothing outside it is read.
        const QString path = pathBelow(paths_.ProgramDir(), templ);
        if (path.isEmpty() || ReadRegularFile(path, TXmlDocument::kMaxDocumentSize, sheet) != TFileRead::Ok ||
            sheet.isEmpty()) {
            tag.Replacement = failed;
            return tag;
        }
    }
    // The source is checked after the sheet is read, so read errors and unsigned marking come
    // first.
    if (!tag.Source->Active()) {
        tag.Replacement = failed;
        return tag;
    }
    tag.Sheet = sheet;
    return tag;
}

TXslRun TReportTagHandler::runXsl(const TXslBatch& batch, const QStringList& names) const {
    // The runner is used when set, otherwise RunXslBatch with XslLimits(). A start error becomes a
    // warning and the run is still returned.
    TXslRun run = xslRunner_ ? xslRunner_->Run(batch, names) : RunXslBatch(batch, XslLimits());
    if (!run.StartError.isEmpty()) noteWarning(run.StartError);
    return run;
}

void TReportTagHandler::noteWarning(const QString& warning) const {
    if (!warnings_.contains(warning)) warnings_ << warning;
}

QStringList TReportTagHandler::Warnings() const {
    if (stopped_.isEmpty()) return warnings_;
    // The stopped sheets in one box, first: a line each.
    QStringList lines{QString::fromUtf8(msg::kXslStopped)};
    // Up to kXslStoppedLines names are kept, then kAndMore with the excess: were the limit 5 and 8
    // sheets stopped, 5 lines and a count of 3. All of this is joined with "\n\r" into one entry
    // placed before the other warnings.
    lines << stopped_.mid(0, msg::kXslStoppedLines);
    if (stopped_.size() > msg::kXslStoppedLines)
        lines << QString::fromUtf8(msg::kAndMore).arg(stopped_.size() - msg::kXslStoppedLines);
    return QStringList{lines.join(QStringLiteral("\n\r"))} + warnings_;
}

QString TReportTagHandler::xslReplacement(const TXslResult& result, const QString& templ) const {
    // A sheet stopped at a bound, or whose process ended, is named with
    // what stopped it, once.
    if (result.Stopped) {
        // Why is preferred over the Stop text. The same line is kept once even when the sheet
        // stops for several tags.
        const QString line = NameInLine(templ) + QStringLiteral(": ") +
                             (result.Why.isEmpty() ? XslStopText(result.Stop) : result.Why);
        if (!stopped_.contains(line)) stopped_ << line;
    }
    // A result that is not Ok gives the failure text, even when a stop was recorded.
    if (!result.Ok) return xslFailed(templ);
    return result.Output;
}

bool TReportTagHandler::PrepareXsl(const QString& text) {
    // Cleared first, so a cancelled run leaves nothing prepared and later tags each run alone.
    preparedXsl_.clear();
    struct TTag {
        QString Key, Templ;
        TXslTag What;
        int Job = -1;
    };
    QList<TTag> tags;
    // The tags are only walked here. resolveXsl reads every sheet now, and its EReportError
    // reaches the caller.
    ProduceContent(text, [&](const QString& name, const TTagParams& params) {
        if (name != QLatin1String("apply_xsl")) return QString();
        const QString src = params.Value(QStringLiteral("src")), templ = params.Value(QStringLiteral("template"));
        // The NUL between src and template keeps "A" with "BC" apart from "AB" with "C".
        tags << TTag{src + QChar(0) + templ, templ, resolveXsl(src, templ)};
        return QString();
    });
    TXslBatch batch;
    QStringList names;
    QHash<const TXmlDocument*, int> sources;
    QHash<QByteArray, int> sheets;
    // The log's signed sheets first, then the others (sheets that sign.txt
    // does not list, sheets of the program's folder): these never spend the
    // report's limits before the log's own. Each output still goes to its
    // tag's place.
    for (const bool signedFirst : {true, false}) {
        for (TTag& tag : tags) {
            const TXslTag& what = tag.What;
            // A tag with no source or sheet gets no job; it keeps Job -1 and its Replacement.
            if (!what.Source || what.Sheet.isEmpty() || what.Signed != signedFirst) continue;
            // Each document and each sheet goes to the process once.
            auto source = sources.constFind(what.Source);
            if (source == sources.constEnd()) {
                source = sources.insert(what.Source, int(batch.Sources.size()));
                batch.Sources << XslSourceText(what.Source->Handle());
            }
            auto sheet = sheets.constFind(what.Sheet);
            if (sheet == sheets.constEnd()) {
                sheet = sheets.insert(what.Sheet, int(batch.Sheets.size()));
                batch.Sheets << what.Sheet;
            }
            tag.Job = int(batch.Jobs.size());
            batch.Jobs << TXslJob{source.value(), sheet.value()};
            names << NameInLine(tag.Templ);
        }
    }
    TXslRun run;
    if (!batch.Jobs.isEmpty()) {
        run = runXsl(batch, names);
        // A cancelled run returns false with nothing prepared, and BuildReportFile then reports
        // Cancelled.
        if (run.Cancelled) return false;
    }
    // In the order of the tags (that of the box's lines, too).
    for (const TTag& tag : tags)
        preparedXsl_[tag.Key] << (tag.Job < 0 ? tag.What.Replacement
                                              : xslReplacement(run.Results.value(tag.Job), tag.Templ));
    return true;
}

QString TReportTagHandler::ApplyXslTag(const QString& src, const QString& templ) const {
    auto prepared = preparedXsl_.find(src + QChar(0) + templ);
    // takeFirst uses each result once. When a key's list is used up, or the key is unknown, the
    // sheet runs alone.
    if (prepared != preparedXsl_.end() && !prepared->isEmpty()) return prepared->takeFirst();
    // A tag not prepared with its report: its sheet runs alone.
    const TXslTag what = resolveXsl(src, templ);
    if (!what.Source || what.Sheet.isEmpty()) return what.Replacement;
    TXslBatch batch;
    batch.Sources << XslSourceText(what.Source->Handle());
    batch.Sheets << what.Sheet;
    batch.Jobs << TXslJob{0, 0};
    const TXslRun run = runXsl(batch, {NameInLine(templ)});
    // A cancelled single run gives the failure text rather than a cancelled report.
    if (run.Cancelled) return xslFailed(templ);
    return xslReplacement(run.Results.value(0), templ);
}

QString TReportTagHandler::UseCss(const QString& src) const {
    if (doc_.ArchiveMode()) {
        // Read through readPage, which throws for a refused member and marks an unlisted one.
        const QString css = ReadReportPageText(src);
        if (!css.isEmpty()) return QStringLiteral("<style type=\"text/css\">%1</style>").arg(css);
        // The log's own style file, which sign.txt lists, is gone: nothing
        // in its place (a link would take a file of the reports folder).
        if (doc_.IsMissingMember(src)) return QString();
    }
    // Outside archive mode, or when the name was neither read nor listed, the page gets a link to
    // src as written.
    return QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"%1\">").arg(src);
}

} // namespace qvx
