// Hand-over of a raw dump to the external converter named in the settings.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>

namespace qvx {

class TSettingsFile;
class TAppPaths;

// The converter's reason for a failure, from its standard error as it
// comes: the last line that holds more than blanks. Keeps at most the start
// of two lines, however much the converter writes.
class TLastErrorLine {
public:
    // A reason is cut to this many characters (an ellipsis marks the cut).
    static constexpr qsizetype kReasonChars = 300;
    // Bytes kept of a line: enough for kReasonChars characters of UTF-8.
    static constexpr qsizetype kKeepBytes = 4 * kReasonChars + 4;

    void Feed(const char* data, qsizetype size);
    void Feed(const QByteArray& bytes) { Feed(bytes.constData(), bytes.size()); }
    // The line as text: UTF-8 (a byte that is none shows as U+FFFD), blanks
    // at both ends removed, control characters (C0, DEL, C1 and the
    // direction marks and overrides) replaced by "_", cut to kReasonChars.
    // Empty when no line held more than blanks.
    QString Text() const;
    qsizetype KeptBytes() const { return current_.size() + last_.size(); }

private:
    QByteArray current_, last_;
    bool currentCut_ = false, lastCut_ = false;
    bool currentBlank_ = true;
};

// One run of the converter on a dump, waited for with the program's events
// served. The converter runs in the converter's own folder, with the dump
// path as its one argument, in a process group of its own; it ends when the
// program ends (the system ends it then, also when the program is killed),
// and when this object goes before it has ended. Its standard output is
// thrown away, its standard error read as it comes (TLastErrorLine).
class TConverterRun {
public:
    // Time a stopped converter is given to clean up before it is killed.
    static constexpr int kStopGraceMs = 2000;

    TConverterRun(const QString& program, const QString& argument);
    ~TConverterRun();
    TConverterRun(const TConverterRun&) = delete;
    TConverterRun& operator=(const TConverterRun&) = delete;

    // False when it could not be started; error then says why.
    bool Start(QString* error = nullptr);
    bool Running() const { return proc_.state() != QProcess::NotRunning; }
    // Serves the program's events (as flags allow) until the converter has
    // ended or ms have passed (-1: no limit); true when it has ended. Also
    // false when the event loop was left early (the application quits).
    bool Wait(int ms = -1, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // Asks the converter and what it started to end (SIGTERM), and kills
    // them (SIGKILL) when they are still there after kStopGraceMs. Returns
    // at once; Wait sees the end.
    void Stop();
    // Stop without events: returns when the converter has ended.
    void StopNow();

    bool Stopped() const { return stopped_; }
    bool Crashed() const { return proc_.exitStatus() == QProcess::CrashExit; }
    int ExitCode() const { return proc_.exitCode(); }
    // Its last line of standard error (TLastErrorLine::Text).
    QString Reason() const { return tail_.Text(); }
    qint64 ProcessId() const { return pid_; }

private:
    void signalGroup(int sig);
    void drain();

    QProcess proc_;
    TLastErrorLine tail_;
    QTimer killTimer_;
    qint64 pid_ = 0;
    bool stopped_ = false;
};

struct TConvertOutcome {
    enum Kind {
        NotAvailable,  // no converter set
        Started,       // started without waiting (ExtConvWaitForResult not above 0)
        StartFailed,   // could not be started (no such file, no program); Error says why
        Finished,      // waited for its end; ArchivePath names the archive it wrote beside the dump
        Failed,        // ended with a code other than 0, or by a signal; Reason says why
        NoArchive,     // ended with 0, but wrote no archive of the dump's name; Reason says why
        Cancelled,     // stopped while it ran (the user cancelled, or the program ends)
    };
    Kind Result = NotAvailable;
    QString ArchivePath;
    QString Error;
    // Failed and NoArchive: the converter's last line of standard error
    // (TLastErrorLine::Text), or what is known without it.
    QString Reason;
};

// Waits for a started run to end: returns when it has ended, or after
// stopping it (TConverterRun::Stop). The default serves every event.
using TConvertWaiter = std::function<void(TConverterRun&)>;

class TDumpConverter {
public:
    TDumpConverter(const TSettingsFile& settings, const TAppPaths& paths);
    // Program folder + COMMON/ExtConvExeName; empty when the setting is empty.
    const QString& Program() const { return program_; }
    // A converter is named in the settings.
    bool Configured() const { return !program_.isEmpty(); }
    // The converter file exists (decided at construction).
    bool Available() const { return available_; }
    // Runs the converter on dumpPath, passed as one argument. A converter
    // named but not there is tried all the same: the start fails and says why. archiveMask
    // gives the extension of the archive looked for beside the dump; only
    // an archive the converter wrote (new, or changed since it started)
    // counts. wait waits for the run (ExtConvWaitForResult above 0).
    TConvertOutcome Convert(const QString& dumpPath, const QString& archiveMask,
                            const TConvertWaiter& wait = {}) const;

private:
    const TSettingsFile& settings_;
    QString program_;
    bool available_ = false;
};

// The box of a converter that could not be started: "Не удалось запустить
// внешний конвертор", the program's path and the reason, each on a line.
QString ConverterNotStartedMessage(const QString& program, const QString& reason);

// The box of a failed conversion: "Ошибка конвертации файла " + the dump's
// path, and the reason on a line of its own.
QString ConversionFailedMessage(const QString& dumpPath, const QString& reason);

} // namespace qvx
