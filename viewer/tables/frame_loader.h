// TFrameLoader: "Обновить" without the windows. Streams every frame series
// file of the chosen list whose span meets the time window through the SAX
// parser into a TFrameTable, keeping the frames that pass the window and the
// value filters, with a day separator before the first frame of every day in
// the data table. In an archive each member is checked against sign.txt
// first; a file that is missing, empty or fails its digest is reported and
// skipped. The owner is told about every file and, every 100 frames, about
// the progress, and answers whether the load is to be cancelled.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

#include "frame_filters.h"

namespace qvx {

class TFrameTable;
class TLogDocument;

struct TLoadRequest {
    TTimeWindow Window;
    TValueFilter Filter;
};

struct TLoadResult {
    bool Started = false;      // false: Message says why nothing was read
    QString Message;           // precondition message (long-term document / description missing)
    QString Exception;         // non-empty: the load ended early with this error (rows read stay)
    QStringList Skipped;       // "Файл данных не считан : \n\r" + name, one per skipped file
    int FilesRead = 0;
    int Seen = 0, Taken = 0;
    bool Cancelled = false;
};

// The text of a Par as a slot keeps it: its windows-1251 bytes without the
// leading and trailing blanks that QString::trimmed removes.
std::string_view TrimFrameText(std::string_view text);

class TFrameLoader {
public:
    static constexpr int kTickFrames = 100;

    // table.Tag() decides the list: DataFileList (0) or RstFileList (1).
    TFrameLoader(TLogDocument& doc, TFrameTable& table);

    // A file is about to be parsed (its member name or full path).
    std::function<void(const QString& name)> OnFile;
    // Every 100 frames seen: the current frame time and the counters; true
    // asks the load to stop (the rest of the file is skipped, no further
    // file is opened).
    std::function<bool(const QDateTime& frameTime, int seen, int taken)> OnTick;
    // A listed file that was not read (message as shown to the user).
    std::function<void(const QString& message)> OnSkipped;
    // Asked before every listed file: true stops the load there (the owner
    // was cancelled outside a tick, for instance while a message waited).
    std::function<bool()> StopRequested;

    // false: the table's listeners are not called at the end (the owner
    // calls TFrameTable::NotifyLoaded itself).
    bool NotifyListeners = true;

    TLoadResult Run(const TLoadRequest& request);

private:
    TLogDocument& doc_;
    TFrameTable& table_;
};

} // namespace qvx
