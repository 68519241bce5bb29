// The XSL producer of reports: the style sheets of a report applied to the
// log's documents in a process of their own, the style sheet process
// quarvex-xslt (installed beside the program, or in the program's library
// folder), which the kernel holds within limits of address space, CPU time
// (to the tick, by a timer of the process's own CPU time), stack and files
// (no file may be written, no core left), and which the producer ends at a
// wall clock deadline, at a cancel, or when its output would pass what a
// report may take. The limits hold for a report as a
// whole, not for each sheet: a process that ends early (a crash, a stack
// overflow, a limit) ends only the sheet it was working on, which is named
// and left out; the sheets after it go to a fresh process within what is
// left of the report's limits. Each sheet also has a share of time of its
// own, and within the process a bound of steps (xslt_transform.h), so that a
// sheet that would run on is stopped without taking the whole report's
// time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

struct _xmlDoc;

namespace qvx {

// The limits of the style sheets of one report.
struct TXslLimits {
    qint64 AddressSpace = qint64(512) << 20;  // of the process (RLIMIT_AS)
    qint64 Stack = qint64(8) << 20;         // of the process (RLIMIT_STACK)
    int CpuMs = 10'000;                     // CPU time of the report's processes together
    int WallMs = 30'000;                    // from the first process's start to the last answer
    int SheetMs = 3'000;                    // of one sheet, from its start to its answer
    qint64 OutputBytes = qint64(64) << 20;  // the output of the report's sheets together
};

// What stopped a sheet before its end.
enum class TXslStop {
    None,
    Steps,       // its bound of steps
    SheetTime,   // its own share of time
    Memory,      // an allocation was refused (the address space of the process)
    Output,      // its output would pass what is left of the report's
    ReportCpu,   // the report's CPU time was spent (while it ran, or before it began)
    ReportTime,  // the report's time was spent (while it ran, or before it began)
    Crash,       // its process ended otherwise (a signal, an exit), or answered what is not understood
};

// What stopped a sheet, as the user is told it.
QString XslStopText(TXslStop stop);

// The limits reports are made with: the defaults above unless set.
TXslLimits XslLimits();
// Sets them (tests: small limits, so that a case ends in seconds).
void SetXslLimits(const TXslLimits& limits);
// Back to the defaults.
void ResetXslLimits();

// The style sheet process: beside the running program, or in the program's
// library folder when it is installed; empty when neither holds it.
QString XslProgram();

// The outcome of one sheet.
struct TXslResult {
    bool Ok = false;
    QString Output;        // the transformed text (html or xml method)
    QString Error;         // why it failed
    bool Stopped = false;  // it reached a bound (steps, memory, time, output) or its process ended
    TXslStop Stop = TXslStop::None;  // what stopped it (Stopped)
    QString Why;           // and that as the user is told it (kXslStop... of messages.h)
};

// The work of a report: its source documents (as XML text, UTF-8), its
// sheets, and the jobs, each a sheet applied to a source.
struct TXslJob {
    int Source = 0;
    int Sheet = 0;
};
struct TXslBatch {
    QList<QByteArray> Sources;
    QList<QByteArray> Sheets;
    QList<TXslJob> Jobs;
};

struct TXslRun {
    QList<TXslResult> Results;  // one per job
    bool Cancelled = false;     // the work was cancelled: the results are not whole
    QString StartError;         // the process could not be started (the program, and why)
};

// A cancel of a running batch, from any thread.
class TXslCancel {
public:
    TXslCancel();
    ~TXslCancel();
    TXslCancel(const TXslCancel&) = delete;
    TXslCancel& operator=(const TXslCancel&) = delete;

    void Cancel();
    bool Cancelled() const { return cancelled_.load(); }
    // A descriptor that becomes readable at the cancel (-1 when none could be made).
    int WakeFd() const { return wake_[0]; }

private:
    std::atomic<bool> cancelled_{false};
    int wake_[2] = {-1, -1};
};

// Told when a job begins: its number from 0, and the number of jobs.
using TXslProgress = std::function<void(int job, int jobs)>;

// A style sheet process started ahead of its report (while the report's
// wizard is shown, say), within the limits given, so that the report does
// not wait for it to start: the report's run takes it when the limits are
// still those. Not taken, it is ended with this object. Made on a thread
// that lives as long as the process may (the program's main thread): the
// process ends with the thread that started it.
class TXslReadyProcess {
public:
    explicit TXslReadyProcess(const TXslLimits& limits);
    ~TXslReadyProcess();
    TXslReadyProcess(const TXslReadyProcess&) = delete;
    TXslReadyProcess& operator=(const TXslReadyProcess&) = delete;

private:
    struct TImpl;
    friend TXslRun RunXslBatch(const TXslBatch&, const TXslLimits&, TXslCancel*, const TXslProgress&,
                               TXslReadyProcess*, const QString&);
    std::unique_ptr<TImpl> impl_;
};

// Runs the batch in style sheet processes within limits; returns when every
// job is answered, the limits are spent, or cancel is given. Blocks; may be
// called on any thread. The first process is ready's when it is given and
// fits; the program is XslProgram() when empty.
TXslRun RunXslBatch(const TXslBatch& batch, const TXslLimits& limits, TXslCancel* cancel = nullptr,
                    const TXslProgress& progress = {}, TXslReadyProcess* ready = nullptr,
                    const QString& program = QString());

// A libxml2 document written as UTF-8 XML text for a batch.
QByteArray XslSourceText(_xmlDoc* doc);

// One sheet applied to source, alone, within the limits of a report.
TXslResult ApplyXsl(_xmlDoc* source, const QByteArray& styleSheet);

} // namespace qvx
