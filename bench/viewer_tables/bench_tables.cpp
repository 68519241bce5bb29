// The row model of the frame tables with a large load: frames added as the
// loader adds them (17 values as windows-1251 bytes, a day separator every
// 1440 frames), and the same through the text interface; bytes held against
// a cell-per-string grid, the column fitting pass and cell reads. The values
// are made before the clock starts: only the row model is timed.
//
//   bench_viewer_tables [FRAMES]      (default 1000000)
#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <algorithm>

#include <sys/resource.h>
#include <string>
#include <vector>

#include "frame_table.h"

namespace {
using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
// Processor time of the process in user and in system mode (the system's
// share is mostly clearing the fresh pages the rows are written into).
struct Cpu {
    double user = 0, sys = 0;
    static Cpu Now() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return {double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6,
                double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6};
    }
};
} // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 1000000;
    constexpr int kParams = 17;
    QStringList headers{QStringLiteral("№"), QStringLiteral("Дата / время")};
    qvx::TPrmLimits limits(kParams + 2);
    for (int p = 1; p <= kParams; ++p) {
        headers << QStringLiteral("P%1").arg(p);
        limits[p + 1].Kind = p <= 13 ? qvx::kColumnAnalog : qvx::kColumnDigital;
    }
    qvx::TFrameTable table(qvx::kDataTable);
    table.SetColumns(headers, limits);

    // 50 value sets, reused in turn.
    constexpr int kSets = 50;
    std::vector<std::vector<std::string>> bytes(kSets, std::vector<std::string>(kParams + 2));
    std::vector<QStringList> texts(kSets, QStringList(kParams + 2));
    for (int k = 0; k < kSets; ++k) {
        for (int p = 1; p <= kParams; ++p) {
            texts[k][p] = p <= 13 ? QString::number(k * 0.5 + p, 'f', 2)
                                  : ((k & 1) ? QStringLiteral("00010010") : QStringLiteral("10000001"));
            bytes[k][p] = texts[k][p].toStdString();
        }
    }
    const QDateTime start(QDate(2014, 1, 1), QTime(0, 0), Qt::UTC);
    const qint64 startMs = start.toMSecsSinceEpoch();

    // The loader's interface, first, in memory the process has not used yet.
    const Cpu c0 = Cpu::Now();
    auto t0 = Clock::now();
    table.BeginLoad(start, start.addSecs(frames * 60));
    for (long f = 0; f < frames; ++f) {
        const qint64 t = startMs + f * 60000;
        if (f % 1440 == 0) table.AddDaySeparator(t);
        table.AddFrameCp1251(t, bytes[std::size_t(f % kSets)]);
    }
    table.FinishLoad();
    const double add = Since(t0);
    const Cpu c1 = Cpu::Now();

    // The text interface (reports and tests write rows this way).
    {
        qvx::TFrameTable byText(qvx::kDataTable);
        byText.SetColumns(headers, limits);
        const auto t0 = Clock::now();
        byText.BeginLoad(start, start.addSecs(frames * 60));
        for (long f = 0; f < frames; ++f) {
            const QDateTime t = QDateTime::fromMSecsSinceEpoch(startMs + f * 60000, Qt::UTC);
            if (f % 1440 == 0) byText.AddDaySeparator(t);
            byText.AddFrame(t, texts[std::size_t(f % kSets)]);
        }
        byText.FinishLoad();
        const double s = Since(t0);
        std::printf("add rows, texts: %.2f s (%.0f frames/s)\n", s, frames / s);
    }

    // What a grid keeping one QString per cell would hold at the least: the
    // 24-byte string objects and, for every non-empty text, its heap block
    // (header plus UTF-16 text rounded to 8 bytes).
    long long cellGrid = 0;
    for (int c = 0; c < table.ColumnCount(); ++c) {
        const QString sample = table.Cell(c, 2);
        cellGrid += 24 + (sample.isEmpty() ? 0 : ((16 + 2 * sample.size() + 2 + 7) / 8) * 8);
    }
    cellGrid *= table.RowCount();

    t0 = Clock::now();
    const QStringList longest = table.LongestTexts();
    const double fit = Since(t0);

    std::mt19937 rng(1);
    std::uniform_int_distribution<int> rowDist(1, table.RowCount() - 1), colDist(0, table.ColumnCount() - 1);
    t0 = Clock::now();
    long long chars = 0;
    constexpr int kReads = 1000000;
    for (int i = 0; i < kReads; ++i) chars += table.Cell(colDist(rng), rowDist(rng)).size();
    const double reads = Since(t0);

    std::printf("frames %ld, rows %d, columns %d\n", frames, table.RowCount(), table.ColumnCount());
    std::printf("add rows, bytes: %.2f s (%.0f frames/s); processor: user %.2f s (%.0f frames/s), system %.2f s\n",
                add, frames / add, c1.user - c0.user, frames / std::max(1e-9, c1.user - c0.user), c1.sys - c0.sys);
    std::printf("bytes held:      %.1f MiB (%.0f per row); a cell-per-string grid: >= %.1f MiB\n",
                table.MemoryBytes() / 1048576.0, double(table.MemoryBytes()) / table.RowCount(), cellGrid / 1048576.0);
    std::printf("column fit pass: %.3f s (longest of column 2: %s)\n", fit, qPrintable(longest.value(2)));
    std::printf("random cell reads: %.0f ns each (%lld chars)\n", reads * 1e9 / kReads, chars);
    return 0;
}
