// One browser page of a report's print, with all it holds: the document it
// loads (once), the viewer's scripts run in it, and its print. It tells its
// owner what comes of them until it is ended; End(), or its destruction, is
// the only way it goes.
//
// The browser cannot end a page in the middle of its print (it stops the
// program), nor cut a print short: a page ended then has its browser
// process ended (its memory is given back at once), and may go once the
// print has answered, or a while after the browser has seen that process
// end (Gone()). Nor may that process end, or the page go, before the
// browser has taken the print up with it (that too stops the program): the
// page learns when it has, and ends the process only from then on, and
// only when no other page needs it.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>

class QWebEngineProfile;

namespace qvx {

class TReportPage;
class TReportUrlFilter;

// Runs the program's events until done() holds or ms have passed. It works
// while the program's quit is under way too (its event loops then return
// at once): it asks for the events itself.
void RunEventsUntil(const std::function<bool()>& done, int ms);

class TReportPrintPage {
public:
    struct TEvents {
        std::function<void(bool ok)> Loaded;  // the first load only
        std::function<void(const QJsonObject& answer)> Answered;
        std::function<void(const QByteArray& pdf)> Printed;  // empty: the print failed
        std::function<void()> ProcessEnded;
    };

    // How long a page ended in the middle of its print may take to answer
    // once its process has been ended, before it goes all the same.
    static constexpr int kEndWaitMs = 10000;
    // The browser tidies up a print whose process has ended a little after
    // it has told of that end, and needs the page for it: the page goes
    // this long after (gone at once, the program failed later, when the
    // browser's profile went; a second was too little on a busy machine).
    static constexpr qint64 kPrintTidyMs = 3000;
    // How long an ended page waits at most for the browser to take its
    // print up, while its process lives but does not run (going before,
    // the browser stopped the program).
    static constexpr int kTakeUpWaitMs = 120000;

    // Loads the file; the filter is asked of every request as long as the
    // browser page lives.
    TReportPrintPage(QWebEngineProfile* profile, std::shared_ptr<TReportUrlFilter> filter, const QString& path,
                     TEvents events);
    ~TReportPrintPage();
    TReportPrintPage(const TReportPrintPage&) = delete;
    TReportPrintPage& operator=(const TReportPrintPage&) = delete;

    bool Loaded() const { return loaded_; }

    // A script of the viewer's own, in a world of its own (the report's
    // scripts stay off).
    void RunScript(const QString& script);
    void Print(const QPageLayout& layout);

    // Nothing more is heard of the page. A print under way is ended with
    // its browser process, the only way to cut it short, as soon as the
    // browser has taken it up; unless endProcess is false (the program
    // quits: the browser ends its processes itself).
    void End(bool endProcess = true);

    // Ended, and no print under way in its process: it may be destroyed
    // (the browser then answers a print whose process has ended, with
    // nothing).
    bool Gone() const;

private:
    void endProcess();

    // Held as long as the browser page, which asks it of every request.
    std::shared_ptr<TReportUrlFilter> filter_;
    TEvents events_;
    bool ended_ = false, loadTold_ = false, loaded_ = false, printing_ = false;
    // The browser has taken the print under way up with the page's process;
    // the process is to be ended once it has.
    bool printTaken_ = false, endWanted_ = false;
    int prints_ = 0;  // asked of the page
    // The browser page is going: what it answers then is not heard.
    bool going_ = false;
    QElapsedTimer processEnded_;  // since its browser process ended
    std::unique_ptr<TReportPage> page_;
};

} // namespace qvx
