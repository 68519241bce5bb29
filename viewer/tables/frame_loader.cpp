#include "frame_loader.h"

#include <charconv>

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

} // namespace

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

    // Slot 0: the frame's date and time; slot n: the text of Par n. Kept
    // between frames, as a frame that lacks a Par shows the last value seen.
    QStringList slots(table_.ColumnCount());
    QString dateFormat;
    QDateTime frameTime = ZeroDateTime();
    QDateTime lastSeparator;   // none yet: the first frame taken always starts a day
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
            dateFormat = Latin(a.Value("DTformat"));
        } else if (name == "Frame") {
            ++res.Seen;
            frameTime = ParseDateByFormat(dateFormat, Latin(a.Value("DT")));
        }
    };
    auto onText = [&](std::string_view text) {
        if (parserPtr->Stop) return;
        if (current >= 0 && current < slots.size()) slots[current] = Latin(text).trimmed();
    };
    auto onEnd = [&](std::string_view name) {
        if (parserPtr->Stop || name != "Frame") return;
        slots[0] = FormatDateTime(frameTime);
        bool taken = req.Window.Contains(frameTime) && req.Filter.Passes(slots);
        if (taken) {
            if (dataTable && (!lastSeparator.isValid() || lastSeparator.date() != frameTime.date())) {
                table_.AddDaySeparator(frameTime);
                lastSeparator = frameTime;
            }
            table_.AddFrame(frameTime, slots);
            ++res.Taken;
        }
        if (res.Seen % kTickFrames == 0 && OnTick) {
            if (OnTick(frameTime, res.Seen, res.Taken)) {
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
            if (stopAsked) break;
            dateFormat = entry.DTformat;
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
