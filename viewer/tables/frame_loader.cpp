#include "frame_loader.h"

#include <charconv>
#include <string>
#include <vector>

#include "codepage_qt.h"
#include "errors.h"
#include "frame_table.h"
#include "globals.h"
#include "messages.h"
#include "stitch_sax.h"

namespace qvx {

namespace {

QString Latin(std::string_view s) { return FromCp1251(s.data(), qsizetype(s.size())); }

int ToIntOr(std::string_view s, int def) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) ? v : def;
}

constexpr qint64 kMsecsPerDay = 86400000;

// Day number of a wall-clock time in milliseconds (days before 1970 too).
qint64 DayOf(qint64 msecs) { return msecs >= 0 ? msecs / kMsecsPerDay : -((-msecs - 1) / kMsecsPerDay) - 1; }

// The time window compared in milliseconds; a window with an invalid bound
// is left to the date-time comparison.
struct MsecWindow {
    explicit MsecWindow(const TTimeWindow& w)
        : window(w), plain(w.Begin.isValid() && w.End.isValid()),
          begin(plain ? w.Begin.toMSecsSinceEpoch() : 0), end(plain ? w.End.toMSecsSinceEpoch() : 0) {}
    bool Contains(qint64 t) const {
        return plain ? begin <= t && t <= end : window.Contains(QDateTime::fromMSecsSinceEpoch(t, Qt::UTC));
    }
    const TTimeWindow& window;
    bool plain;
    qint64 begin, end;
};

} // namespace

std::string_view TrimFrameText(std::string_view text) {
    // The blanks of QString::trimmed over windows-1251: tab to carriage
    // return, space and the no-break space (0xA0).
    auto blank = [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == 0x20 || (b >= 0x09 && b <= 0x0D) || b == 0xA0;
    };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

TFrameLoader::TFrameLoader(TLogDocument& doc, TFrameTable& table) : doc_(doc), table_(table) {}

TLoadResult TFrameLoader::Run(const TLoadRequest& req) {
    TLoadResult res;
    if (!doc_.DataXml().Active()) {
        res.Message = QString::fromUtf8(msg::kFramesNoLongTerm);
        return res;
    }
    if (doc_.Params().IsEmpty()) {
        res.Message = QString::fromUtf8(msg::kFramesNoParams);
        return res;
    }
    res.Started = true;

    const bool dataTable = table_.IsDataTable();
    table_.SetColumns(doc_.Params());
    table_.BeginLoad(req.Window.Begin, req.Window.End);

    // Slot 0: the frame's date and time; slot n: the text of Par n (its
    // windows-1251 bytes, trimmed). Kept between frames, as a frame that
    // lacks a Par shows the last value seen.
    const int slotCount = table_.ColumnCount();
    std::vector<std::string> slots(std::size_t(std::max(0, slotCount)));
    // The value filter reads only its two slots; they are made texts only
    // when a filter is on.
    const TValueFilter& filter = req.Filter;
    const bool filtering = (filter.DigitalOn && filter.DigitalSlot >= 0 && filter.DigitalSlot < slotCount) ||
                           (filter.AnalogOn && filter.AnalogSlot >= 0 && filter.AnalogSlot < slotCount);
    QStringList filterValues;
    if (filtering) filterValues = QStringList(slotCount);
    const MsecWindow window(req.Window);
    TDateFormatReader dates;
    auto setDateFormat = [&](const QString& format) {
        if (format != dates.Format()) dates = TDateFormatReader(format);
    };
    qint64 frameTime = ZeroDateMsecs();
    qint64 lastSeparatorDay = 0;
    bool anySeparator = false;  // none yet: the first frame taken always starts a day
    int current = -1;
    bool stopAsked = false;

    TStitchSAX* parserPtr = nullptr;
    auto onStart = [&](std::string_view name, const TAttributes& a) {
        if (parserPtr->Stop) return;
        if (name == "Par") {
            current = ToIntOr(a.Value("ID"), -1);
            return;
        }
        current = -1;
        if (name == "Data") {
            setDateFormat(Latin(a.Value("DTformat")));
        } else if (name == "Frame") {
            ++res.Seen;
            frameTime = dates.ReadMsecs(a.Value("DT"));
        }
    };
    auto onText = [&](std::string_view text) {
        if (parserPtr->Stop) return;
        if (current >= 0 && current < slotCount) slots[std::size_t(current)].assign(TrimFrameText(text));
    };
    auto onEnd = [&](std::string_view name) {
        if (parserPtr->Stop || name != "Frame") return;
        bool taken = window.Contains(frameTime);
        if (taken && filtering) {
            // Slot 0 holds the frame's time as the table shows it.
            for (int s : {filter.DigitalSlot, filter.AnalogSlot})
                if (s >= 0 && s < slotCount)
                    filterValues[s] = s == 0 ? FormatDateTime(QDateTime::fromMSecsSinceEpoch(frameTime, Qt::UTC))
                                             : Latin(slots[std::size_t(s)]);
            taken = filter.Passes(filterValues);
        }
        if (taken) {
            const qint64 day = DayOf(frameTime);
            if (dataTable && (!anySeparator || lastSeparatorDay != day)) {
                table_.AddDaySeparator(frameTime);
                lastSeparatorDay = day;
                anySeparator = true;
            }
            table_.AddFrameCp1251(frameTime, slots);
            ++res.Taken;
        }
        if (res.Seen % kTickFrames == 0 && OnTick) {
            if (OnTick(QDateTime::fromMSecsSinceEpoch(frameTime, Qt::UTC), res.Seen, res.Taken)) {
                stopAsked = true;
                parserPtr->Stop = true;
            }
        }
    };
    TStitchSAX parser(onStart, onEnd, onText, [](std::string_view) {});
    parserPtr = &parser;

    try {
        if (doc_.ArchiveMode()) doc_.ReloadArchive();
        const TFileList& list = doc_.FileList(table_.Tag());
        for (const TFileEntry& entry : list.Files) {
            if (!stopAsked && StopRequested && StopRequested()) stopAsked = true;
            if (stopAsked) break;
            setDateFormat(entry.DTformat);
            if (!FileMeetsWindow(entry.Begin, entry.End, req.Window)) continue;
            TFrameFileRead file;
            try {
                file = doc_.ReadFrameFile(entry);
            } catch (const QvxError&) {
                // A member that cannot be inflated is treated like one that
                // fails its digest: reported and skipped.
                file = TFrameFileRead();
                file.DisplayName = entry.FileName;
                file.Message = QString::fromUtf8(msg::kFrameFileNotRead) + entry.FileName;
            }
            if (!file.Ok) {
                res.Skipped << file.Message;
                if (OnSkipped) OnSkipped(file.Message);
                continue;
            }
            if (OnFile) OnFile(file.DisplayName);
            ++res.FilesRead;
            const QByteArray bytes = std::move(file.Bytes);
            parser.Parse(std::string_view(bytes.constData(), std::size_t(bytes.size())));
            // Begin (inside Parse) resets the stop flag; keep it across files.
            if (stopAsked) parser.Stop = true;
        }
    } catch (const QvxError& e) {
        res.Exception = e.Message();
    } catch (const std::exception& e) {
        res.Exception = QString::fromLocal8Bit(e.what());
    }
    res.Cancelled = stopAsked;
    table_.FinishLoad(NotifyListeners);
    return res;
}

} // namespace qvx
