#include "converter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

#include "globals.h"
#include "messages.h"
#include "settings_file.h"
#include "settings_keys.h"

namespace qvx {
namespace {

// The path with its extension replaced (or, without one, appended).
QString changeExtension(const QString& path, const QString& ext) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot > slash ? path.left(dot) : path) + ext;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool isControl(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    // Direction marks, embeddings, overrides and isolates: they would turn
    // the rest of the box's text around.
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// What a file looked like, to tell whether the converter wrote it.
struct TStamp {
    bool Exists = false;
    QDateTime Modified;
    qint64 Size = -1;

    static TStamp Of(const QString& path) {
        TStamp s;
        const QFileInfo fi(path);
        if (!fi.isFile()) return s;
        s.Exists = true;
        s.Modified = fi.lastModified();
        s.Size = fi.size();
        return s;
    }
    bool WrittenSince(const TStamp& before) const {
        return Exists && (!before.Exists || Modified != before.Modified || Size != before.Size);
    }
};

} // namespace

// ---------------------------------------------------------------- the reason

void TLastErrorLine::Feed(const char* data, qsizetype size) {
    while (size > 0) {
        const char* nl = static_cast<const char*>(std::memchr(data, '\n', std::size_t(size)));
        const qsizetype n = nl ? nl - data : size;
        const qsizetype room = std::max<qsizetype>(0, kKeepBytes - current_.size());
        current_.append(data, std::min(n, room));
        if (n > room) currentCut_ = true;
        if (currentBlank_ && !std::all_of(data, data + n, isBlank)) currentBlank_ = false;
        if (!nl) return;
        if (!currentBlank_) {
            last_.swap(current_);
            lastCut_ = currentCut_;
        }
        current_.clear();
        currentCut_ = false;
        currentBlank_ = true;
        data += n + 1;
        size -= n + 1;
    }
}

QString TLastErrorLine::Text() const {
    const bool useCurrent = !currentBlank_;
    const QByteArray& line = useCurrent ? current_ : last_;
    const bool cut = useCurrent ? currentCut_ : lastCut_;
    if (line.isEmpty()) return {};
    const QString text = QString::fromUtf8(line).trimmed();
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), kReasonChars + 1));
    qsizetype chars = 0;
    bool more = cut;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (chars == kReasonChars) {
            more = true;
            break;
        }
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else {
            out += isControl(c.unicode()) ? QChar(u'_') : c;
        }
        ++chars;
    }
    if (more) out += QChar(0x2026);
    return out;
}

// ---------------------------------------------------------------- one run

TConverterRun::TConverterRun(const QString& program, const QString& argument) {
    proc_.setProgram(program);
    proc_.setArguments({argument});
    proc_.setWorkingDirectory(QFileInfo(program).absolutePath());
    proc_.setStandardInputFile(QProcess::nullDevice());
    proc_.setStandardOutputFile(QProcess::nullDevice());
    proc_.setReadChannel(QProcess::StandardError);
    const pid_t parent = ::getpid();
    proc_.setChildProcessModifier([parent]() {
        // A group of its own: a stop reaches whatever the converter started.
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        // Ends with the program, however the program ends; when the program
        // is gone already, not started at all.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
#endif
    });
    QObject::connect(&proc_, &QProcess::readyReadStandardError, [this]() { drain(); });
    killTimer_.setSingleShot(true);
    QObject::connect(&killTimer_, &QTimer::timeout, [this]() {
        if (Running()) signalGroup(SIGKILL);
    });
}

TConverterRun::~TConverterRun() {
    if (Running()) StopNow();
}

bool TConverterRun::Start(QString* error) {
    proc_.start();
    if (!proc_.waitForStarted(-1)) {
        if (error) *error = proc_.errorString();
        return false;
    }
    pid_ = proc_.processId();
    return true;
}

void TConverterRun::drain() {
    // Read as it comes, so that the converter never waits on a full pipe.
    char buf[16384];
    for (;;) {
        const qint64 n = proc_.read(buf, sizeof buf);
        if (n <= 0) break;
        tail_.Feed(buf, n);
    }
}

bool TConverterRun::Wait(int ms, QEventLoop::ProcessEventsFlags flags) {
    if (Running() && !QCoreApplication::instance()) {
        // No event loop to serve: wait on the process, reading its standard
        // error whenever some has come.
        QElapsedTimer t;
        t.start();
        while (Running() && (ms < 0 || t.elapsed() < ms)) {
            proc_.waitForReadyRead(ms < 0 ? 100 : int(std::clamp<qint64>(ms - t.elapsed(), 1, 100)));
            drain();
        }
    } else if (Running()) {
        QEventLoop loop;
        const QMetaObject::Connection done = QObject::connect(
            &proc_, &QProcess::finished, &loop, [&loop]() { loop.quit(); });
        QTimer limit;
        if (ms >= 0) {
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, &loop, [&loop]() { loop.quit(); });
            limit.start(ms);
        }
        loop.exec(flags);
        QObject::disconnect(done);
    }
    if (Running()) return false;
    drain();
    return true;
}

void TConverterRun::signalGroup(int sig) {
    // While QProcess has not seen the end, the process is not reaped, so its
    // id (and that of its group) still names it.
    if (pid_ <= 0 || !Running()) return;
    if (::kill(-pid_t(pid_), sig) != 0) ::kill(pid_t(pid_), sig);
}

void TConverterRun::Stop() {
    if (!Running() || stopped_) return;
    stopped_ = true;
    signalGroup(SIGTERM);
    killTimer_.start(kStopGraceMs);
}

void TConverterRun::StopNow() {
    if (!Running()) return;
    stopped_ = true;
    signalGroup(SIGTERM);
    if (!proc_.waitForFinished(kStopGraceMs)) {
        signalGroup(SIGKILL);
        proc_.waitForFinished(-1);
    }
    killTimer_.stop();
}

// ---------------------------------------------------------------- the hand-over

TDumpConverter::TDumpConverter(const TSettingsFile& settings, const TAppPaths& paths) : settings_(settings) {
    const QString name = settings.ReadString(ini::kCommon, ini::kExtConvExeName).trimmed();
    if (!name.isEmpty()) program_ = QDir::cleanPath(paths.ProgramDir() + u'/' + name);
    available_ = !program_.isEmpty() && QFileInfo(program_).isFile();
}

namespace {

// What keeps the program from being started, told of the program itself (the
// start would fail on the folder it runs in first); empty when it may start.
QString ProgramTrouble(const QString& program) {
    const QFileInfo info(program);
    if (!info.exists()) return QString::fromUtf8(msg::kConverterMissing);
    if (!info.isFile()) return QString::fromUtf8(msg::kConverterNotAFile);
    if (!info.isExecutable()) return QString::fromUtf8(msg::kConverterNotExecutable);
    return QString();
}

} // namespace

TConvertOutcome TDumpConverter::Convert(const QString& dumpName, const QString& archiveMask,
                                        const TConvertWaiter& wait) const {
    TConvertOutcome out;
    if (!Configured()) return out;
    out.Error = ProgramTrouble(program_);
    if (!out.Error.isEmpty()) {
        out.Result = TConvertOutcome::StartFailed;
        return out;
    }
    // The converter runs in its own folder: a relative name would not reach the dump.
    const QString dumpPath = QFileInfo(dumpName).absoluteFilePath();
    if (settings_.ReadInteger(ini::kCommon, ini::kExtConvWaitForResult, 0) <= 0) {
        out.Result = RunDetached(program_, dumpPath, &out.Error) ? TConvertOutcome::Started
                                                                   : TConvertOutcome::StartFailed;
        return out;
    }
    const QString archive = changeExtension(dumpPath, MaskExtension(archiveMask));
    const TStamp before = TStamp::Of(archive);
    TConverterRun run(program_, dumpPath);
    if (!run.Start(&out.Error)) {
        out.Result = TConvertOutcome::StartFailed;
        return out;
    }
    if (wait) wait(run);
    else run.Wait();
    // A wait that came back early (the program ends): the converter goes too.
    if (run.Running()) run.StopNow();
    if (run.Stopped()) {
        out.Result = TConvertOutcome::Cancelled;
        return out;
    }
    out.Reason = run.Reason();
    if (run.Crashed() || run.ExitCode() != 0) {
        out.Result = TConvertOutcome::Failed;
        if (out.Reason.isEmpty())
            out.Reason = run.Crashed() ? QString::fromUtf8(msg::kConverterCrashed)
                                       : QString::fromUtf8(msg::kConverterExitCode) + QString::number(run.ExitCode());
        return out;
    }
    if (!TStamp::Of(archive).WrittenSince(before)) {
        out.Result = TConvertOutcome::NoArchive;
        if (out.Reason.isEmpty()) out.Reason = QString::fromUtf8(msg::kConverterNoArchive) + archive;
        return out;
    }
    out.Result = TConvertOutcome::Finished;
    out.ArchivePath = archive;
    return out;
}

QString ConverterNotStartedMessage(const QString& program, const QString& reason) {
    return QString::fromUtf8(msg::kConverterNotStarted) + program +
           (reason.isEmpty() ? QString() : QStringLiteral("\n\r") + reason);
}

QString ConversionFailedMessage(const QString& dumpPath, const QString& reason) {
    return QString::fromUtf8(msg::kConversionFailed) + dumpPath + QStringLiteral("\n\r") + reason;
}

} // namespace qvx
