// The row model of the frame tables with a large load: frames added as the
// loader adds them (17 values, a day separator every 1440 frames), bytes
// held against a cell-per-string grid, the column fitting pass and cell reads.
//
//   bench_viewer_tables [FRAMES]      (default 1000000)
#include <QDateTime>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "frame_table.h"

namespace {
using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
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

    QStringList values(kParams + 2);
    const QDateTime start(QDate(2014, 1, 1), QTime(0, 0), Qt::UTC);
    auto t0 = Clock::now();
    table.BeginLoad(start, start.addSecs(frames * 60));
    QDate lastDay;
    for (long f = 0; f < frames; ++f) {
        const QDateTime t = start.addSecs(f * 60);
        for (int p = 1; p <= kParams; ++p)
            values[p] = p <= 13 ? QString::number((f % 50) * 0.5 + p, 'f', 2)
                               : ((f & 1) ? QStringLiteral("00010010") : QStringLiteral("10000001"));
        if (t.date() != lastDay) {
            table.AddDaySeparator(t);
            lastDay = t.date();
        }
        table.AddFrame(t, values);
    }
    table.FinishLoad();
    const double add = Since(t0);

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
    std::printf("add rows:        %.2f s (%.0f frames/s)\n", add, frames / add);
    std::printf("bytes held:      %.1f MiB (%.0f per row); a cell-per-string grid: >= %.1f MiB\n",
                table.MemoryBytes() / 1048576.0, double(table.MemoryBytes()) / table.RowCount(), cellGrid / 1048576.0);
    std::printf("column fit pass: %.3f s (longest of column 2: %s)\n", fit, qPrintable(longest.value(2)));
    std::printf("random cell reads: %.0f ns each (%lld chars)\n", reads * 1e9 / kReads, chars);
    return 0;
}
