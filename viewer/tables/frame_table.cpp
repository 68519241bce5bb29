#include "frame_table.h"


#include <algorithm>

#include "globals.h"

namespace qvx {

namespace {

const TPrmLimit& NoParamLimit() {
    static const TPrmLimit none;
    return none;
}

QDateTime FromMsecs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

} // namespace

TFrameTable::TFrameTable(int tag) : tag_(tag) { ClearRows(); }

void TFrameTable::SetColumns(const TParamTable& params) {
    QStringList headers;
    for (const TParamColumn& c : params.Columns) headers << c.Header;
    SetColumns(headers, params.Limits);
}

void TFrameTable::SetColumns(const QStringList& headers, const TPrmLimits& limits) {
    headers_ = headers;
    limits_ = limits;
    ClearRows();
}

const TPrmLimit& TFrameTable::Limit(int col) const {
    if (col < 0 || col >= limits_.size()) return NoParamLimit();
    return limits_[col];
}

int TFrameTable::ColumnOfParam(int paramId) const {
    if (paramId < 1 || paramId + 1 >= ColumnCount()) return -1;
    return paramId + 1;
}

int TFrameTable::ParamOfColumn(int col) const {
    if (col < 2 || col >= ColumnCount()) return -1;
    return col - 1;
}

const TFrameTable::RowRec* TFrameTable::rec(int row) const {
    if (row < 1 || row > int(rows_.size())) return nullptr;
    return &rows_[std::size_t(row - 1)];
}

TRowKind TFrameTable::Kind(int row) const {
    if (row == 0) return TRowKind::Header;
    const RowRec* r = rec(row);
    return r ? r->kind : TRowKind::Empty;
}

QString TFrameTable::valueText(const RowRec& r, int col) const {
    // Frame rows hold SlotCount() - 1 texts: columns 2 .. ColumnCount() - 1.
    if (r.kind != TRowKind::Frame || col < 2 || col >= ColumnCount()) return {};
    std::size_t p = std::size_t(r.text);
    for (int c = 2; c < col; ++c) {
        const std::size_t z = arena_.find('\0', p);
        if (z == std::string::npos) return {};
        p = z + 1;
    }
    const std::size_t z = arena_.find('\0', p);
    if (z == std::string::npos || z == p) return {};
    return QString::fromUtf8(arena_.data() + p, qsizetype(z - p));
}

QString TFrameTable::Cell(int col, int row) const {
    if (col < 0 || col >= ColumnCount()) return {};
    if (row == 0) return headers_.value(col);
    const RowRec* r = rec(row);
    if (!r) return {};
    switch (r->kind) {
    case TRowKind::Frame:
        if (col == 0) return QString::number(r->number);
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
    const RowRec* r = rec(row);
    if (!r || (r->kind != TRowKind::Frame && r->kind != TRowKind::DaySeparator)) return {};
    return FromMsecs(r->time);
}

int TFrameTable::FrameNumber(int row) const {
    const RowRec* r = rec(row);
    return r && r->kind == TRowKind::Frame ? int(r->number) : 0;
}

bool TFrameTable::CellNumber(int col, int row, double& value) const {
    const RowRec* r = rec(row);
    if (!r || r->kind != TRowKind::Frame || col < 2) return false;
    return ParseFloatTolerant(valueText(*r, col), value);
}

bool TFrameTable::Flagged(int row) const {
    const RowRec* r = rec(row);
    return r && r->flagged;
}

void TFrameTable::SetFlagged(int a, int b, bool on) {
    int lo = std::max(1, std::min(a, b));
    const int hi = std::min(int(rows_.size()), std::max(a, b));
    for (; lo <= hi; ++lo) rows_[std::size_t(lo - 1)].flagged = on;
}

bool TFrameTable::AnyFlagged(int from, int to) const {
    for (int r = std::max(1, from); r <= to && r <= int(rows_.size()); ++r)
        if (rows_[std::size_t(r - 1)].flagged) return true;
    return false;
}

void TFrameTable::ClearRows() {
    rows_.clear();
    rows_.shrink_to_fit();
    arena_.clear();
    arena_.shrink_to_fit();
    rows_.push_back(RowRec{});
    frames_ = 0;
    loaded_ = false;
    windowBegin_ = windowEnd_ = QDateTime();
}

void TFrameTable::BeginLoad(const QDateTime& windowBegin, const QDateTime& windowEnd) {
    ClearRows();
    windowBegin_ = windowBegin;
    windowEnd_ = windowEnd;
}

void TFrameTable::AddDaySeparator(const QDateTime& time) {
    RowRec& last = rows_.back();
    last = RowRec{};
    last.kind = TRowKind::DaySeparator;
    last.time = time.toMSecsSinceEpoch();
    rows_.push_back(RowRec{});
}

int TFrameTable::AddFrame(const QDateTime& time, const QStringList& values) {
    RowRec& last = rows_.back();
    last = RowRec{};
    last.kind = TRowKind::Frame;
    last.time = time.toMSecsSinceEpoch();
    last.number = quint32(++frames_);
    last.text = arena_.size();
    for (int s = 1; s < SlotCount(); ++s) {
        if (s < values.size()) {
            const QByteArray u = values[s].toUtf8();
            // A '\0' inside a value would cut the cell; it never comes from XML.
            for (char ch : u)
                if (ch != '\0') arena_.push_back(ch);
        }
        arena_.push_back('\0');
    }
    rows_.push_back(RowRec{});
    return frames_;
}

void TFrameTable::FinishLoad(bool notify) {
    if (!rows_.empty()) rows_.back() = RowRec{};
    if (rows_.size() > 1 && rows_.back().kind == TRowKind::Empty) rows_.pop_back();
    loaded_ = true;
    if (notify) NotifyLoaded();
}

void TFrameTable::NotifyLoaded() {
    const auto listeners = listeners_;
    for (const auto& l : listeners)
        if (l.second) l.second(*this);
}

int TFrameTable::AddLoadedListener(LoadedFn fn) {
    const int id = nextListener_++;
    listeners_.append({id, std::move(fn)});
    return id;
}

void TFrameTable::RemoveLoadedListener(int id) {
    listeners_.removeIf([id](const QPair<int, LoadedFn>& l) { return l.first == id; });
}

QStringList TFrameTable::LongestTexts() const {
    const int cols = ColumnCount();
    QStringList out(cols);
    if (cols == 0) return out;
    std::vector<std::size_t> len(std::size_t(cols), 0), at(std::size_t(cols), std::string::npos);
    int numberRow = 0, timeRow = 0, sepRow = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const RowRec& r = rows_[i];
        if (r.kind == TRowKind::DaySeparator && !sepRow) sepRow = int(i) + 1;
        if (r.kind != TRowKind::Frame) continue;
        numberRow = int(i) + 1;
        if (!timeRow) timeRow = numberRow;
        std::size_t p = std::size_t(r.text);
        for (int c = 2; c < cols; ++c) {
            const std::size_t z = arena_.find('\0', p);
            if (z == std::string::npos) break;
            if (z - p > len[std::size_t(c)]) {
                len[std::size_t(c)] = z - p;
                at[std::size_t(c)] = p;
            }
            p = z + 1;
        }
    }
    if (numberRow) out[0] = Cell(0, numberRow);   // the largest number is the widest
    if (cols > 1) {
        const QString t = timeRow ? DisplayText(1, timeRow) : QString();
        const QString s = sepRow ? DisplayText(1, sepRow) : QString();
        out[1] = t.size() >= s.size() ? t : s;
    }
    for (int c = 2; c < cols; ++c)
        if (at[std::size_t(c)] != std::string::npos)
            out[c] = QString::fromUtf8(arena_.data() + at[std::size_t(c)], qsizetype(len[std::size_t(c)]));
    return out;
}

std::size_t TFrameTable::MemoryBytes() const {
    return rows_.capacity() * sizeof(RowRec) + arena_.capacity();
}

} // namespace qvx
