#include "report_sheets.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>

#include "globals.h"
#include "report_naming.h"

namespace qvx {

namespace {

constexpr char kRecordHead[] = "Quarvex3 report sheets 1";

QByteArray Digest(const QByteArray& report) {
    return QCryptographicHash::hash(report, QCryptographicHash::Sha256).toHex();
}

// A decimal number of at most 15 digits, nothing else.
bool ReadNumber(const QByteArray& word, qint64& value) {
    if (word.isEmpty() || word.size() > 15) return false;
    value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

} // namespace

QList<qint64> TReportSheets::Starts() const {
    QList<qint64> out;
    for (const QList<qint64>& run : Runs) out << run;
    std::sort(out.begin(), out.end());
    return out;
}

QString ReportSheetsPath(const QString& reportPath) {
    return QDir(ReportFilesDirOf(reportPath)).filePath(QStringLiteral("sheets.txt"));
}

QByteArray ReportSheetsRecord(const TReportSheets& sheets, const QByteArray& report) {
    QByteArray out = kRecordHead;
    out += "\r\nsize " + QByteArray::number(report.size());
    out += "\r\nsha256 " + Digest(report);
    out += "\r\nbody " + QByteArray::number(sheets.BodyStart < 0 ? -1 : sheets.BodyStart);
    for (const QList<qint64>& run : sheets.Runs) {
        out += "\r\nrun";
        for (const qint64 at : run) out += ' ' + QByteArray::number(at);
    }
    out += "\r\n";
    return out;
}

bool ReadReportSheetsRecord(const QByteArray& record, const QByteArray& report, TReportSheets& sheets) {
    sheets = TReportSheets();
    QList<QByteArray> lines = record.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) line.chop(1);
    }
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() < 4 || lines[0] != kRecordHead) return false;
    if (lines[1] != "size " + QByteArray::number(report.size()) || lines[2] != "sha256 " + Digest(report))
        return false;
    TReportSheets read;
    if (lines[3] == "body -1") {
        read.BodyStart = -1;
    } else if (!lines[3].startsWith("body ") || !ReadNumber(lines[3].mid(5), read.BodyStart) ||
               read.BodyStart > report.size()) {
        return false;
    }
    qint64 last = read.BodyStart;
    for (qsizetype i = 4; i < lines.size(); ++i) {
        const QList<QByteArray> words = lines[i].split(' ');
        if (words.size() < 2 || words[0] != "run") return false;
        QList<qint64> run;
        for (qsizetype k = 1; k < words.size(); ++k) {
            qint64 at = 0;
            // In the order of the file, after the body's beginning and
            // before its end.
            if (!ReadNumber(words[k], at) || at <= last || at >= report.size()) return false;
            run << at;
            last = at;
        }
        read.Runs << run;
    }
    sheets = read;
    return true;
}

bool WriteReportSheets(const QString& reportPath, const TReportSheets& sheets, const QByteArray& report,
                       QString* error) {
    return WriteWholeFile(ReportSheetsPath(reportPath), ReportSheetsRecord(sheets, report), error);
}

TReportSheets LoadReportSheets(const QString& reportPath, const QByteArray& report) {
    TReportSheets sheets;
    QByteArray record;
    if (ReadRegularFile(ReportSheetsPath(reportPath), kMaxSheetsRecordSize, record) != TFileRead::Ok) return sheets;
    if (!ReadReportSheetsRecord(record, report, sheets)) sheets = TReportSheets();
    return sheets;
}

TReportSkeleton MakeReportSkeleton(const QByteArray& report, const TReportSheets& sheets, const QByteArray& nonce) {
    TReportSkeleton out;
    if (sheets.BodyStart < 0 || sheets.BodyStart > report.size()) {
        out.Html = report;
        return out;
    }
    // The places kept, each with the place the report goes on from after it
    // (the same, but where the sheets between them are left out).
    struct TKept {
        qint64 At, GoOn;
    };
    QList<TKept> kept;
    for (const QList<qint64>& run : sheets.Runs) {
        if (run.size() <= 3) {
            for (const qint64 at : run) kept << TKept{at, at};
            continue;
        }
        kept << TKept{run[0], run[0]} << TKept{run[1], run[1]} << TKept{run[2], run.last()};
    }
    std::sort(kept.begin(), kept.end(), [](const TKept& a, const TKept& b) { return a.At < b.At; });
    QByteArray html;
    qint64 from = 0;
    auto mark = [&](const QByteArray& name) { html += "<!--" + nonce + name + "-->"; };
    html += QByteArrayView(report).sliced(0, sheets.BodyStart);
    mark("b");
    from = sheets.BodyStart;
    for (const TKept& k : kept) {
        if (k.At < from) continue;
        html += QByteArrayView(report).sliced(from, k.At - from);
        mark('c' + QByteArray::number(++out.Cuts));
        from = k.GoOn;
    }
    html += QByteArrayView(report).sliced(from);
    out.Html = html;
    return out;
}

QList<TReportPart> PlanReportParts(qint64 size, const TReportSheets& sheets, qint64 partBytes) {
    const QList<TReportPart> whole{TReportPart{0, size}};
    if (partBytes <= 0 || sheets.IsEmpty() || size - sheets.BodyStart < 2 * partBytes) return whole;
    QList<TReportPart> parts;
    qint64 from = 0, measured = sheets.BodyStart;
    for (const qint64 at : sheets.Starts()) {
        // A part of its size, and what follows no less than half a part.
        if (at - measured < partBytes || size - at < partBytes / 2) continue;
        parts << TReportPart{from, at};
        from = measured = at;
    }
    if (parts.isEmpty()) return whole;
    parts << TReportPart{from, size};
    return parts;
}

qint64 PrintPartBytes(qint64 size, const TReportSheets& sheets, qint64 partBytes, qint64 leastBytes, int pages) {
    if (partBytes <= leastBytes || sheets.IsEmpty() || pages < 1) return partBytes;
    // As many parts as the pages, or as many of the least size as the body
    // holds, of one size: the last to print ends no later than the others.
    const qint64 body = size - std::max<qint64>(sheets.BodyStart, 0);
    const qint64 parts = std::clamp<qint64>(body / leastBytes, 1, pages);
    return std::clamp(body / parts, leastBytes, partBytes);
}

QByteArray ReportPartHtml(const QByteArray& report, const TReportSheets& sheets, const TReportPart& part,
                          const QByteArray& nonce, int* cuts) {
    if (cuts) *cuts = 0;
    const qint64 head = part.From == 0 ? 0 : sheets.BodyStart;
    if (nonce.isEmpty() && part.From == 0) return report.left(part.To);
    QByteArray out;
    out.reserve(head + part.To - part.From + (nonce.isEmpty() ? 0 : 64));
    out += QByteArrayView(report).sliced(0, head);
    qint64 from = part.From;
    if (!nonce.isEmpty()) {
        int n = 0;
        for (const qint64 at : sheets.Starts()) {
            if (at <= part.From || at >= part.To) continue;
            out += QByteArrayView(report).sliced(from, at - from);
            out += "<!--" + nonce + 'c' + QByteArray::number(++n) + "-->";
            from = at;
        }
        if (cuts) *cuts = n;
    }
    out += QByteArrayView(report).sliced(from, part.To - from);
    if (!nonce.isEmpty() && part.To < report.size()) out += "<!--" + nonce + "e-->";
    return out;
}

qint64 ReportBeginning(const QByteArray& report, const TReportSheets& sheets, qint64 maxBytes) {
    const qint64 size = report.size();
    if (size <= maxBytes) return size;
    if (maxBytes <= 0) return 0;
    // Whole sheets, when they fill at least half of it.
    qint64 end = 0;
    if (!sheets.IsEmpty())
        for (const qint64 at : sheets.Starts())
            if (at <= maxBytes) end = at;
    if (end >= maxBytes / 2) return end;
    // Otherwise (a long output of a style sheet, a report not of sheets)
    // as far as whole rows reach, or whole elements, or whole lines: the
    // browser reads the beginning as it reads any document that ends early,
    // closing what is open; where the cut falls is all that is chosen here.
    const QByteArrayView window = QByteArrayView(report).sliced(maxBytes / 2, maxBytes - maxBytes / 2);
    auto rowAt = [&](qsizetype i) {
        if (i + 3 >= window.size()) return false;
        const char t = window[i + 1], r = window[i + 2], after = window[i + 3];
        return (t == 't' || t == 'T') && (r == 'r' || r == 'R') &&
               (after == '>' || after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '\f' ||
                after == '/');
    };
    qsizetype tag = -1;
    for (qsizetype i = window.lastIndexOf('<'); i >= 0; i = i > 0 ? window.lastIndexOf('<', i - 1) : -1) {
        if (tag < 0) tag = i;
        if (rowAt(i)) return maxBytes / 2 + i;
    }
    if (tag >= 0) return maxBytes / 2 + tag;
    const qsizetype line = window.lastIndexOf('\n');
    return line >= 0 ? maxBytes / 2 + line + 1 : maxBytes;
}

} // namespace qvx
