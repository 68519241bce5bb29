// TFrameTable: the rows of one frame table (operating data or overloads),
// without any widget. Addressed like the grid that shows it: row 0 is the
// header row, rows 1.. are frame rows, day separator rows (data table only)
// and, while a load runs or when nothing was taken, one trailing empty row.
// Column 0 is the running number, column 1 the date and time
// "dd.MM.yyyy hh:mm:ss", column n + 1 the value of parameter n (Par ID n).
//
// Storage is compact: a small fixed record per row and the value texts of
// all rows in UTF-8 blocks of 2 MiB (a row's texts never straddle two), so
// tables of millions of rows stay small and grow without copying.
#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log_document.h"

namespace qvx {

enum class TRowKind : quint8 {
    Header,        // row 0
    Frame,         // a taken frame
    DaySeparator,  // first row of a new day (data table): column 1 holds the date and time
    Empty,         // the trailing empty row
};

// Which table: the grid's tag during a load.
enum : int { kDataTable = 0, kRstTable = 1 };

class TFrameTable {
public:
    explicit TFrameTable(int tag = kDataTable);

    int Tag() const { return tag_; }
    bool IsDataTable() const { return tag_ == kDataTable; }

    // ---- columns
    // Columns of the parameter description: headers and limit records (one
    // per column). Empties the rows (header row and one empty row).
    void SetColumns(const TParamTable& params);
    void SetColumns(const QStringList& headers, const TPrmLimits& limits);
    int ColumnCount() const { return int(headers_.size()); }
    QString Header(int col) const { return headers_.value(col); }
    // Limit record of a column (kind 2 "no parameter" for columns 0, 1 and out of range).
    const TPrmLimit& Limit(int col) const;
    const TPrmLimits& Limits() const { return limits_; }
    // Column of Par ID n (n + 1); -1 when n addresses no parameter column.
    int ColumnOfParam(int paramId) const;
    // Par ID of a column (col - 1); -1 for columns 0 and 1 and out of range.
    int ParamOfColumn(int col) const;
    // Number of value slots of a frame (slot 0 the date and time, slot n the
    // text of Par n): ColumnCount() - 1, at least 0.
    int SlotCount() const { return std::max(0, ColumnCount() - 1); }

    // ---- rows (grid addressing: row 0 header)
    int RowCount() const { return int(rows_.size()) + 1; }
    TRowKind Kind(int row) const;
    bool IsFrameRow(int row) const { return Kind(row) == TRowKind::Frame; }
    bool IsDaySeparator(int row) const { return Kind(row) == TRowKind::DaySeparator; }
    // Text of a cell as stored (column 1: the full "dd.MM.yyyy hh:mm:ss").
    QString Cell(int col, int row) const;
    // Text shown in the grid: column 1 of the data table holds only the time
    // of frame rows (last 8 characters) and only the date of separators
    // (first 10); everything else as Cell.
    QString DisplayText(int col, int row) const;
    // All cells of a row (as Cell).
    QStringList Row(int row) const;
    // Time of a frame or separator row; invalid for others.
    QDateTime RowTime(int row) const;
    // The same as milliseconds since 1970 (UTC wall clock); false for others.
    bool RowMsecs(int row, qint64& msecs) const;
    // The UTF-8 texts of the parameter columns of a frame row, out[c - 2] for
    // column c (views valid until the rows change); false and empty for
    // other rows.
    bool RowValues(int row, std::vector<std::string_view>& out) const;
    // Running number of a frame row (from 1), 0 for others.
    int FrameNumber(int row) const;
    // Value of parameter column col read as a number (ParseFloatTolerant).
    bool CellNumber(int col, int row, double& value) const;
    // Number of frame rows.
    int FrameCount() const { return frames_; }
    bool HasTrailingEmptyRow() const { return !rows_.empty() && rows_.back().kind() == TRowKind::Empty; }

    // ---- report flags ("Добавить строки в отчет")
    bool Flagged(int row) const;
    // Flags or unflags every row from min(a, b) to max(a, b) (header excluded).
    void SetFlagged(int a, int b, bool on);
    bool AnyFlagged(int from, int to) const;

    // ---- the load
    // Starts a load: header row and one empty row; the window of the load.
    void BeginLoad(const QDateTime& windowBegin, const QDateTime& windowEnd);
    // Writes a separator row into the trailing empty row and adds a new one.
    void AddDaySeparator(const QDateTime& time);
    void AddDaySeparator(qint64 msecs);
    // Writes a frame row: values[0] is ignored (the time is formatted), slot n
    // goes into column n + 1; missing slots are empty. Returns its number.
    int AddFrame(const QDateTime& time, const QStringList& values);
    // The same with the time in milliseconds since 1970 (UTC wall clock) and
    // the slots' texts as windows-1251 bytes (slots[0] ignored).
    int AddFrameCp1251(qint64 msecs, const std::vector<std::string>& slots);
    // Ends a load: the trailing empty row is removed when the table has more
    // than 2 rows; notifies the listeners unless notify is false (the owner
    // then calls NotifyLoaded when it is ready).
    void FinishLoad(bool notify = true);
    void NotifyLoaded();
    // Empties the rows (header and one empty row), forgetting the window.
    void ClearRows();

    bool Loaded() const { return loaded_; }
    const QDateTime& WindowBegin() const { return windowBegin_; }
    const QDateTime& WindowEnd() const { return windowEnd_; }

    // Called after every FinishLoad (charts and reports read the rows then).
    using LoadedFn = std::function<void(const TFrameTable&)>;
    int AddLoadedListener(LoadedFn fn);
    void RemoveLoadedListener(int id);

    // Per column the longest text of the rows below the header (the first
    // of that length; column 1 as DisplayText shows it), in one pass.
    QStringList LongestTexts() const;

    // Bytes held by the rows (for the benchmark).
    std::size_t MemoryBytes() const;

private:
    // 16 bytes a row: the text's block and offset, and the running number
    // with the kind and the report flag, share a word each.
    static constexpr int kOffsetBits = 21;   // offsets within a block of kBlockSize
    static constexpr std::size_t kMaxBlocks = std::size_t(1) << (32 - kOffsetBits);
    static constexpr quint32 kMaxFrameNumber = (quint32(1) << 29) - 1;
    struct RowRec {
        qint64 time = 0;               // msecs since epoch (UTC wall clock), frame and separator rows
        quint32 block : 32 - kOffsetBits = 0;  // block and offset of the row's value texts
        quint32 offset : kOffsetBits = 0;
        quint32 number : 29 = 0;       // running number of a frame row
        quint32 kindBits : 2 = quint32(TRowKind::Empty);
        quint32 flagged : 1 = 0;
        TRowKind kind() const { return TRowKind(kindBits); }
        void setKind(TRowKind k) { kindBits = quint32(k); }
    };
    static_assert(sizeof(RowRec) == 16, "a row record takes 16 bytes");
    static constexpr std::size_t kBlockSize = std::size_t(2) << 20;
    struct FreeBlock {
        void operator()(char* p) const { std::free(p); }
    };
    struct Block {
        std::unique_ptr<char, FreeBlock> data;
        std::size_t size = 0;
    };
    // Aligned blocks of whole multiples of kBlockSize that the system may
    // back with large pages: far fewer page faults for millions of rows.
    static Block allocateBlock(std::size_t bytes);
    // The row records in blocks of one kBlockSize each: rows are appended
    // without moving the ones written before.
    class RowStore {
    public:
        static constexpr std::size_t kPerBlock = kBlockSize / sizeof(RowRec);
        std::size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        RowRec& operator[](std::size_t i) { return at(i); }
        const RowRec& operator[](std::size_t i) const { return at(i); }
        RowRec& back() { return at(size_ - 1); }
        const RowRec& back() const { return at(size_ - 1); }
        void push_back(const RowRec& r) {
            if (size_ == blocks_.size() * kPerBlock) blocks_.push_back(allocateBlock(kBlockSize));
            ++size_;
            back() = r;
        }
        void pop_back() { --size_; }
        void clear() {
            blocks_.clear();
            blocks_.shrink_to_fit();
            size_ = 0;
        }
        std::size_t bytes() const { return blocks_.size() * kBlockSize + blocks_.capacity() * sizeof(Block); }

    private:
        RowRec& at(std::size_t i) const {
            return reinterpret_cast<RowRec*>(blocks_[i / kPerBlock].data.get())[i % kPerBlock];
        }
        std::vector<Block> blocks_;
        std::size_t size_ = 0;
    };
    const RowRec* rec(int row) const;
    const char* rowText(const RowRec& r) const { return blocks_[r.block].data.get() + r.offset; }
    QString valueText(const RowRec& r, int col) const;
    // Room for bytes more in the last block; the row's record gets the place.
    char* reserveText(std::size_t bytes, RowRec& r);
    RowRec& beginFrameRow(qint64 msecs);

    int tag_;
    QStringList headers_;
    TPrmLimits limits_;
    RowStore rows_;              // rows_[i] is grid row i + 1
    std::vector<Block> blocks_;  // per frame row: SlotCount()-1 texts, each ended by '\0'
    std::size_t used_ = 0;       // bytes used in the last block
    int frames_ = 0;
    bool loaded_ = false;
    QDateTime windowBegin_, windowEnd_;
    QList<QPair<int, LoadedFn>> listeners_;
    int nextListener_ = 1;
};

} // namespace qvx
