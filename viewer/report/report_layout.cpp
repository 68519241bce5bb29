/*
 * Reads a report layout from the log's archive and assembles a report's text from its pages.
 * ReadReportLayout reads the member the log names, parses it with ReadReportLayoutDocument and
 * records how sign.txt covers it. AssembleReportText then joins the head, the chosen pages with
 * breaks between them and the tail as CR LF lines, through SplitLines and JoinLinesCrLf.
 */
#include "report_layout.h"

#include "log_document.h"
#include "xml_document.h"

namespace qvx {

TCustomReportLayout ReadReportLayoutDocument(const TXmlDocument& doc) {
    TCustomReportLayout layout;
    const TXmlElement root = doc.Root();
    if (!root) return layout;
    const TXmlElement tpl = root.Child("template");
    const QList<TXmlElement> children = tpl.Children();
    // Pages has one entry per child, but only frame elements fill it, front to back, so with other
    // children the trailing entries stay empty.
    layout.Pages.resize(children.size());
    int next = 0;
    for (const TXmlElement& c : children) {
        if (c.Name().compare(QLatin1String("frame"), Qt::CaseInsensitive) != 0) continue;
        TTitleFileNamePair& p = layout.Pages[next++];
        p.PageTitle = c.Text();
        p.PageFile = c.Attr("fname");
        p.Selected = c.Attr("selected").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    layout.HeadFile = root.Child("head").Attr("fname");
    layout.TailFile = root.Child("tail").Attr("fname");
    layout.BreakFile = root.Child("pagebreak").Attr("fname");
    return layout;
}

std::unique_ptr<TCustomReportLayout> ReadReportLayout(const TLogDocument& doc) {
    if (!doc.ArchiveMode()) return nullptr;
    const QString name = doc.ReportLayoutName();
    if (name.isEmpty()) return nullptr;
    TXmlDocument xml;
    auto layout = std::make_unique<TCustomReportLayout>();
    // The archive member of exactly that name.
    TMemberSign sign = TMemberSign::Unlisted;
    QString error;
    const QByteArray text = doc.ReadReportPage(name, &sign, &error);
    // When the text is empty or does not parse, the layout stays empty, yet its name and flags
    // below are still set.
    if (!text.isEmpty() && xml.LoadFromText(text)) *layout = ReadReportLayoutDocument(xml);
    layout->FileName = name;
    layout->ReadError = error;
    layout->Refused = sign == TMemberSign::Changed;
    // A layout counts as unsigned only when something was read.
    layout->Unsigned = sign == TMemberSign::Unlisted && !text.isEmpty();
    layout->Missing = text.isEmpty() && doc.IsMissingMember(name);
    return layout;
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            // CR LF counts as one break: "a\r\n\nb" gives "a", "" and "b"; a final break adds no
            // empty line, so "a\n" gives only "a".
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) lines << text.mid(start);
    return lines;
}

QString JoinLinesCrLf(const QStringList& lines) {
    QString out;
    for (const QString& l : lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

QString AssembleReportText(const TCustomReportLayout& layout, const QList<int>& chosen, const TPageReader& read,
                           qsizetype* bodyStart) {
    QStringList lines;
    lines << SplitLines(read(layout.HeadFile));
    // Measured in the joined CR LF text, which is what is returned: a head of "x" gives 3.
    if (bodyStart) *bodyStart = JoinLinesCrLf(lines).size();
    bool first = true;
    for (int i : chosen) {
        // Indexes out of range are skipped without clearing first, so a break only ever goes
        // between pages actually added.
        if (i < 0 || i >= layout.Pages.size()) continue;
        if (!first) lines << SplitLines(read(layout.BreakFile));
        first = false;
        lines << SplitLines(read(layout.Pages[i].PageFile));
    }
    lines << SplitLines(read(layout.TailFile));
    return JoinLinesCrLf(lines);
}

} // namespace qvx
