/*
 * Holds the rows of one frame table in compact form and answers the grid's cell, time and value
 * queries by grid address. Each row is a 16-byte record in a block-based row store; a frame row's
 * parameter texts sit as consecutive NUL-terminated UTF-8 strings in large aligned text blocks,
 * found through the record's block and offset. A load runs BeginLoad, then AddDaySeparator,
 * AddFrame or AddFrameCp1251 in row order, each filling the trailing empty record and appending a
 * new one, then FinishLoad. SetColumns and ClearRows drop records and text blocks together,
 * because records point into the blocks.
 */
#include "frame_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "codepage.h"
#include "globals.h"

namespace qvx {

namespace {

// One default-constructed record shared by every out-of-range column, so Limit can return a
// reference without storing anything.
const TPrmLimit& NoParamLimit() {
    static const TPrmLimit none;
    return none;
}

// Stored milliseconds are read back with a UTC spec, so formatting shows the stored wall clock
// with no local-time shift.
QDateTime FromMsecs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

} // namespace

// ClearRows sets up the one trailing empty record, so a new table already has grid rows 0 and 1.
TFrameTable::TFrameTable(int tag) : tag_(tag) { ClearRows(); }

void TFrameTable::SetColumns(const TParamTable& params) {
    QStringList headers;
    for (const TParamColumn& c : params.Columns) headers << c.Header;
    SetColumns(headers, params.Limits);
}

void TFrameTable::SetColumns(const QStringList& headers, const TPrmLimits& limits) {
    headers_ = headers;
    limits_ = limits;
    // Stored frames hold one text per parameter column of the old layout, so they are dropped
    // together with it.
    ClearRows();
}

const TPrmLimit& TFrameTable::Limit(int col) const {
    if (col < 0 || col >= limits_.size()) return NoParamLimit();
    return limits_[col];
}

int TFrameTable::ColumnOfParam(int paramId) const {
    // Par ID n is column n + 1. With 5 columns, IDs 1 to 3 give columns 2 to 4, and ID 4 would
    // give 5, which is out of range, so -1.
    if (paramId < 1 || paramId + 1 >= ColumnCount()) return -1;
    return paramId + 1;
}

int TFrameTable::ParamOfColumn(int col) const {
    if (col < 2 || col >= ColumnCount()) return -1;
    return col - 1;
}

const TFrameTable::RowRec* TFrameTable::rec(int row) const {
    // Grid row r is rows_[r - 1]. The header row has no record, and rows past the store give null.
    if (row < 1 || row > int(rows_.size())) return nullptr;
    return &rows_[std::size_t(row - 1)];
}

TRowKind TFrameTable::Kind(int row) const {
    // Any row without a record reads as Empty, like the trailing empty row.
    if (row == 0) return TRowKind::Header;
    const RowRec* r = rec(row);
    return r ? r->kind() : TRowKind::Empty;
}

QString TFrameTable::valueText(const RowRec& r, int col) const {
    // Frame rows hold SlotCount() - 1 texts: columns 2 .. ColumnCount() - 1.
    if (r.kind() != TRowKind::Frame || col < 2 || col >= ColumnCount()) return {};
    const char* p = rowText(r);
    // Texts are not indexed: reaching column col skips col - 2 earlier strings, so column 4 skips
    // two. The cost grows with the column index.
    for (int c = 2; c < col; ++c) p += std::strlen(p) + 1;
    const std::size_t len = std::strlen(p);
    return len ? QString::fromUtf8(p, qsizetype(len)) : QString();
}

QString TFrameTable::Cell(int col, int row) const {
    if (col < 0 || col >= ColumnCount()) return {};
    if (row == 0) return headers_.value(col);
    const RowRec* r = rec(row);
    if (!r) return {};
    switch (r->kind()) {
    case TRowKind::Frame:
        if (col == 0) return QString::number(r->number);
        // Column 1 is formatted from the stored milliseconds each time it is asked for; no text is
        // kept for it.
        if (col == 1) return FormatDateTime(FromMsecs(r->time));
        return valueText(*r, col);
    case TRowKind::DaySeparator:
        return col == 1 ? FormatDateTime(FromMsecs(r->time)) : QString();
    default:
        return {};
    }
}

QString TFrameTable::DisplayText(int col, int row) const {
    QString t = Cell(col, row);
    if (col != 1 || row == 0 || !IsDataTable()) return t;
    // Of the 19-character "dd.MM.yyyy hh:mm:ss", left(10) keeps "dd.MM.yyyy" for separators and
    // right(8) keeps "hh:mm:ss" for frame rows.
    if (IsDaySeparator(row)) return t.left(10);
    if (IsFrameRow(row)) return t.right(8);
    return t;
}

QStringList TFrameTable::Row(int row) const {
    QStringList out;
    for (int c = 0; c < ColumnCount(); ++c) out << Cell(c, row);
    return out;
}

QDateTime TFrameTable::RowTime(int row) const {
    qint64 ms = 0;
    return RowMsecs(row, ms) ? FromMsecs(ms) : QDateTime();
}

bool TFrameTable::RowMsecs(int row, qint64& msecs) const {
    const RowRec* r = rec(row);
    // Only frame and separator rows carry a time; msecs is left untouched for others.
    if (!r || (r->kind() != TRowKind::Frame && r->kind() != TRowKind::DaySeparator)) return false;
    msecs = r->time;
    return true;
}

bool TFrameTable::RowValues(int row, std::vector<std::string_view>& out) const {
    out.clear();
    const RowRec* r = rec(row);
    if (!r || r->kind() != TRowKind::Frame) return false;
    const char* p = rowText(*r);
    // One view per parameter column, ColumnCount() - 2 in all. They point into the text blocks,
    // which appending does not move but ClearRows frees.
    for (int c = 2; c < ColumnCount(); ++c) {
        const std::size_t len = std::strlen(p);
        out.emplace_back(p, len);
        p += len + 1;
    }
    return true;
}

int TFrameTable::FrameNumber(int row) const {
    const RowRec* r = rec(row);
    return r && r->kind() == TRowKind::Frame ? int(r->number) : 0;
}

bool TFrameTable::CellNumber(int col, int row, double& value) const {
    const RowRec* r = rec(row);
    if (!r || r->kind() != TRowKind::Frame || col < 2) return false;
    // col < 2 is refused above because columns 0 and 1 are the number and the time, not stored
    // value texts.
    return ParseFloatTolerant(valueText(*r, col), value);
}

bool TFrameTable::Flagged(int row) const {
    const RowRec* r = rec(row);
    return r && r->flagged != 0;
}

void TFrameTable::SetFlagged(int a, int b, bool on) {
    // Ends may come in any order and are clamped to the stored records. SetFlagged(7, 3, true)
    // with 5 records flags rows 3 to 5; the header row is never touched.
    int lo = std::max(1, std::min(a, b));
    const int hi = std::min(int(rows_.size()), std::max(a, b));
    for (; lo <= hi; ++lo) rows_[std::size_t(lo - 1)].flagged = on ? 1 : 0;
}

bool TFrameTable::AnyFlagged(int from, int to) const {
    // from is clamped to 1 and to is clamped to the record count; from > to yields false.
    for (int r = std::max(1, from); r <= to && r <= int(rows_.size()); ++r)
        if (rows_[std::size_t(r - 1)].flagged) return true;
    return false;
}

void TFrameTable::ClearRows() {
    rows_.clear();
    blocks_.clear();
    // shrink_to_fit gives back the vector's capacity as well, so an emptied table keeps no block
    // slots.
    blocks_.shrink_to_fit();
    used_ = 0;
    // The single trailing empty record is grid row 1, which a load writes into first.
    rows_.push_back(RowRec{});
    frames_ = 0;
    loaded_ = false;
    windowBegin_ = windowEnd_ = QDateTime();
}

void TFrameTable::BeginLoad(const QDateTime& windowBegin, const QDateTime& windowEnd) {
    // ClearRows forgets the window, so it runs before the new window is stored.
    ClearRows();
    windowBegin_ = windowBegin;
    windowEnd_ = windowEnd;
}

void TFrameTable::AddDaySeparator(const QDateTime& time) { AddDaySeparator(time.toMSecsSinceEpoch()); }

void TFrameTable::AddDaySeparator(qint64 msecs) {
    RowRec& last = rows_.back();
    // The trailing empty record becomes the separator and is reset first, so no field from an
    // earlier use survives; pushing a new empty record keeps the last record Empty during a load.
    last = RowRec{};
    last.setKind(TRowKind::DaySeparator);
    last.time = msecs;
    rows_.push_back(RowRec{});
}

TFrameTable::Block TFrameTable::allocateBlock(std::size_t bytes) {
    Block b;
    // aligned_alloc needs a size that is a multiple of the alignment, so the request is rounded up
    // to whole kBlockSize units, at least one: 5 MiB becomes 6 MiB, 1 byte becomes 2 MiB.
    b.size = std::max(kBlockSize, (bytes + kBlockSize - 1) / kBlockSize * kBlockSize);
    b.data.reset(static_cast<char*>(std::aligned_alloc(kBlockSize, b.size)));
    // aligned_alloc returns null on failure, which is turned into bad_alloc here.
    if (!b.data) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // The advice is only a hint; its result is ignored, and it is issued only where the macro
    // exists.
    madvise(b.data.get(), b.size, MADV_HUGEPAGE);
#endif
    return b;
}

char* TFrameTable::reserveText(std::size_t bytes, RowRec& r) {
    // A row starts within the first kBlockSize bytes of its block (the rest
    // of a larger block holds one long row only).
    if (blocks_.empty() || blocks_.back().size - used_ < bytes || used_ >= kBlockSize) {
        // The block index has 32 - kOffsetBits = 11 bits, so at most 2048 blocks; the check comes
        // before the push so the index always fits.
        if (blocks_.size() >= kMaxBlocks) throw std::length_error("Too many frame values for one table.");
        blocks_.push_back(allocateBlock(bytes));
        used_ = 0;
    }
    // Offsets stay below kBlockSize, which fits the 21-bit field. used_ is not advanced here; the
    // caller adds what it actually wrote.
    r.block = quint32(blocks_.size() - 1);
    r.offset = quint32(used_);
    return blocks_.back().data.get() + used_;
}

TFrameTable::RowRec& TFrameTable::beginFrameRow(qint64 msecs) {
    RowRec& last = rows_.back();
    last = RowRec{};
    last.setKind(TRowKind::Frame);
    last.time = msecs;
    // number has 29 bits; the check comes before the increment so frames_ never passes
    // kMaxFrameNumber.
    if (quint32(frames_) >= kMaxFrameNumber) throw std::length_error("Too many frames for one table.");
    last.number = quint32(++frames_);
    return last;
}

int TFrameTable::AddFrame(const QDateTime& time, const QStringList& values) {
    // A '\0' inside a value would cut the cell; it never comes from XML.
    std::vector<QByteArray> texts;
    std::size_t bytes = 0;
    // Slot 0, the time, is skipped, so one text goes to each parameter column; missing values
    // become empty texts. Each text counts one terminator, so bytes is an upper bound once NULs
    // are dropped.
    for (int s = 1; s < SlotCount(); ++s) {
        texts.push_back(s < values.size() ? values[s].toUtf8() : QByteArray());
        bytes += std::size_t(texts.back().size()) + 1;
    }
    // The record must exist before reserveText, which writes the text's block and offset into it.
    RowRec& r = beginFrameRow(time.toMSecsSinceEpoch());
    char* out = reserveText(bytes, r);
    char* p = out;
    for (const QByteArray& t : texts) {
        for (char ch : t)
            if (ch != '\0') *p++ = ch;
        *p++ = '\0';
    }
    // used_ grows by the bytes actually written, which can be fewer than reserved.
    used_ += std::size_t(p - out);
    rows_.push_back(RowRec{});
    return frames_;
}

int TFrameTable::AddFrameCp1251(qint64 msecs, const std::vector<std::string>& values) {
    // Every windows-1251 character takes at most 3 bytes in UTF-8.
    const int n = SlotCount();
    std::size_t bound = 0;
    // Each source byte may grow to 3 UTF-8 bytes, plus one terminator per slot: a 4-byte value
    // reserves 13 bytes, a missing slot 1.
    for (int s = 1; s < n; ++s) bound += (s < int(values.size()) ? 3 * values[std::size_t(s)].size() : 0) + 1;
    RowRec& r = beginFrameRow(msecs);
    char* out = reserveText(bound, r);
    char* p = out;
    for (int s = 1; s < n; ++s) {
        if (s < int(values.size())) {
            const std::string& v = values[std::size_t(s)];
            bool ascii = true;
            for (char ch : v) {
                if (static_cast<unsigned char>(ch) >= 0x80) {
                    ascii = false;
                    break;
                }
            }
            // Bytes below 0x80 are the same in windows-1251 and UTF-8, so pure-ASCII values are
            // copied without conversion.
            if (ascii) {
                for (char ch : v)
                    if (ch != '\0') *p++ = ch;
            } else {
                for (char ch : Cp1251ToUtf8(v))
                    if (ch != '\0') *p++ = ch;
            }
        }
        *p++ = '\0';
    }
    // used_ grows by what was written, not by the reserved bound.
    used_ += std::size_t(p - out);
    rows_.push_back(RowRec{});
    return frames_;
}

void TFrameTable::FinishLoad(bool notify) {
    // During a load the last record is the trailing empty one; it is reset and then removed unless
    // it is the only record, so a load without rows keeps grid row 1.
    if (!rows_.empty()) rows_.back() = RowRec{};
    if (rows_.size() > 1 && rows_.back().kind() == TRowKind::Empty) rows_.pop_back();
    loaded_ = true;
    // With notify false, LoadFrames calls NotifyLoaded itself once the grid shows the rows.
    if (notify) NotifyLoaded();
}

void TFrameTable::NotifyLoaded() {
    // The list is copied, so a listener may add or remove listeners while being called.
    const auto listeners = listeners_;
    for (const auto& l : listeners)
        if (l.second) l.second(*this);
}

int TFrameTable::AddLoadedListener(LoadedFn fn) {
    // Ids start at 1 and only increase, so a removed id is never given out again.
    const int id = nextListener_++;
    listeners_.append({id, std::move(fn)});
    return id;
}

void TFrameTable::RemoveLoadedListener(int id) {
    // An unknown id removes nothing.
    listeners_.removeIf([id](const QPair<int, LoadedFn>& l) { return l.first == id; });
}

QStringList TFrameTable::LongestTexts() const {
    const int cols = ColumnCount();
    QStringList out(cols);
    if (cols == 0) return out;
    // Lengths are UTF-8 byte counts, not characters; the strict comparison below keeps the first
    // text of the longest length.
    std::vector<std::size_t> len(std::size_t(cols), 0);
    std::vector<const char*> at(std::size_t(cols), nullptr);
    int numberRow = 0, timeRow = 0, sepRow = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const RowRec& r = rows_[i];
        // Every separator shows the same 10-character date, so the first one is enough.
        if (r.kind() == TRowKind::DaySeparator && !sepRow) sepRow = int(i) + 1;
        if (r.kind() != TRowKind::Frame) continue;
        // Running numbers increase down the table, so the last frame row holds the widest number.
        numberRow = int(i) + 1;
        // Every frame time shows as 8 characters, so the first frame row is enough.
        if (!timeRow) timeRow = numberRow;
        const char* p = rowText(r);
        for (int c = 2; c < cols; ++c) {
            const std::size_t l = std::strlen(p);
            if (l > len[std::size_t(c)]) {
                len[std::size_t(c)] = l;
                at[std::size_t(c)] = p;
            }
            p += l + 1;
        }
    }
    if (numberRow) out[0] = Cell(0, numberRow);   // the largest number is the widest
    if (cols > 1) {
        const QString t = timeRow ? DisplayText(1, timeRow) : QString();
        const QString s = sepRow ? DisplayText(1, sepRow) : QString();
        // Column 1 holds both times and dates in the data table, so the longer of the two display
        // texts is kept.
        out[1] = t.size() >= s.size() ? t : s;
    }
    for (int c = 2; c < cols; ++c)
        if (at[std::size_t(c)])
            out[c] = QString::fromUtf8(at[std::size_t(c)], qsizetype(len[std::size_t(c)]));
    return out;
}

std::size_t TFrameTable::MemoryBytes() const {
    // Counts the record blocks, the capacity of both block vectors and every text block.
    std::size_t bytes = rows_.bytes() + blocks_.capacity() * sizeof(Block);
    for (const Block& b : blocks_) bytes += b.size;
    return bytes;
}

} // namespace qvx
