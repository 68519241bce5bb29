// Cuts print copies into documents of whole sheets and reports the time:
// a kept report (the print bench's QVX_BENCH_KEEP_REPORT) when one is
// named, and copies made to be hard on the cut (many comments, many end
// tags of nothing open, deep markup, many sheets).
//   bench_report_cut [REPORT.htm]
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>

#include "report_print.h"

using namespace qvx;

namespace {

void Measure(const char* name, const QByteArray& report) {
    const QByteArray copy = PrintableReportHtml(report, QStringLiteral("/r/bench.htm"));
    QElapsedTimer t;
    t.start();
    int parts = 0;
    const int runs = 3;
    for (int i = 0; i < runs; ++i) parts = int(SplitPrintableReport(copy, 8, qint64(128) << 10).size());
    std::printf("%-28s %9lld bytes  %2d parts  %8.1f ms\n", name, static_cast<long long>(copy.size()), parts,
                double(t.nsecsElapsed()) / 1e6 / runs);
}

QByteArray Page(const QByteArray& body) {
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
           "<title>t</title></head><body>" +
           body + "</body></html>";
}

QByteArray Sheet(int n) {
    return "<table><caption>" + QByteArray::number(n) +
           "</caption><TR><TD>1<TD>2</TABLE><hr class=\"pagebreak\"> <br class=\"pagebreak\">\r\n";
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1) {
        QFile f(QString::fromLocal8Bit(argv[1]));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        Measure("kept report", f.readAll());
    }
    const int size = 4 << 20;
    QByteArray sheets, comments, strays, deep, dashes;
    for (int i = 0; sheets.size() < size; ++i) sheets += Sheet(i);
    for (int i = 0; comments.size() < size; ++i) comments += "<!-- a - b -->" + (i % 64 == 0 ? Sheet(i) : QByteArray());
    for (int i = 0; i < 250; ++i) deep += "<span>";
    for (int i = 0; strays.size() < size; ++i) strays += "</b>" + (i % 256 == 0 ? Sheet(i) : QByteArray());
    dashes = "<!--" + QByteArray(size, '-');
    Measure("sheets", Page(sheets));
    Measure("comments", Page(comments));
    Measure("stray end tags, deep", Page(deep + strays));
    Measure("comment of dashes", Page(Sheet(0) + dashes));
    return 0;
}
