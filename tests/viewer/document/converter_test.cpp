// Hand-over of a raw dump to the external converter: one run with its
// reason and its end, and the outcomes of a waited conversion.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <string>
#include <vector>

#include "converter.h"
#include "settings_file.h"
#include "test_archives.h"

using namespace qvx;
using qvx::test::ProcessAlive;
using qvx::test::ProcessGoneWithin;
using qvx::test::ReadPidFile;
using qvx::test::WriteFile;

// The converter is configured only through the INI beside the program: with no ExtConvExeName it
// is unavailable, and once it is set with ExtConvWaitForResult=1 a conversion runs the script,
// waits for it and reports the archive that the mask's extension names beside the dump.
TEST(DumpConverter, WaitsAndFindsTheArchiveBesideTheDump) {
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/bin";
    TAppPaths paths(program, "Quarvex3", tmp.path() + "/config");
    // The converter writes "<dump without extension>.qvd" unless the dump's
    // name says "noarchive".
    WriteFile(program + "/conv/qvbconv.sh",
              "#!/bin/sh\ncase \"$1\" in *noarchive*) exit 0;; esac\nprintf x > \"${1%.*}.qvd\"\n");
    // Adds the owner's execute bit, since the script is started directly; once the bits are taken
    // away again, starting it fails.
    QFile::setPermissions(program + "/conv/qvbconv.sh", QFile::permissions(program + "/conv/qvbconv.sh") | QFile::ExeOwner);
    TSettingsFile settings(program + "/Quarvex3.ini");

    // Before any settings are written, Convert reports NotAvailable, here for a dump path that
    // does not even exist.
    EXPECT_FALSE(TDumpConverter(settings, paths).Available());
    EXPECT_EQ(TDumpConverter(settings, paths).Convert("x.qvb", "*.qvd").Result, TConvertOutcome::NotAvailable);

    // The name is relative and resolves against the program folder, where the script was written
    // as program + "/conv/qvbconv.sh".
    settings.WriteString("COMMON", "ExtConvExeName", "conv/qvbconv.sh");
    settings.WriteInteger("COMMON", "ExtConvWaitForResult", 1);
    // Built after both values are written; the earlier converters saw neither value.
    const TDumpConverter conv(settings, paths);
    ASSERT_TRUE(conv.Available());
    // Cyrillic letters, a numero sign and blanks in the name must reach the script as one
    // unchanged argument, or ${1%.*} would not produce the archive name expected below.
    const QString dump = tmp.path() + "/dumps/Кран №1 2014.qvb";
    WriteFile(dump, "QVB");
    TConvertOutcome out = conv.Convert(dump, "*.qvd");
    EXPECT_EQ(out.Result, TConvertOutcome::Finished) << out.Error.toStdString();
    // The archive path is the dump path with its extension replaced by the mask's ".qvd", which is
    // the same name the script writes.
    EXPECT_EQ(out.ArchivePath, tmp.path() + "/dumps/Кран №1 2014.qvd");

    // The script exits 0 without writing anything, so a successful exit alone is not enough; with
    // no archive the outcome is NoArchive.
    out = conv.Convert(tmp.path() + "/dumps/noarchive.qvb", "*.qvd");
    EXPECT_EQ(out.Result, TConvertOutcome::NoArchive);

    // A dump named relative to the viewer's working folder (a command line
    // such as "Quarvex3 dumps/x.qvb"): the converter runs in its own folder,
    // so it must get the dump's full path.
    const QString cwd = QDir::currentPath();
    // The working folder is restored right after Convert, before any check, so the checks and
    // later tests run in the original folder.
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    WriteFile(tmp.path() + "/dumps/relative.qvb", "QVB");
    out = conv.Convert("dumps/relative.qvb", "*.qvd");
    QDir::setCurrent(cwd);
    EXPECT_EQ(out.Result, TConvertOutcome::Finished) << out.Error.toStdString();
    // The archive appears beside the dump in tmp/dumps, and not under the converter's own folder.
    EXPECT_TRUE(QFileInfo(tmp.path() + "/dumps/relative.qvd").isFile());

    // A converter that cannot start is reported.
    QFile::setPermissions(program + "/conv/qvbconv.sh", QFile::ReadOwner | QFile::WriteOwner);
    // The script still exists but can no longer be executed, so the outcome is StartFailed rather
    // than NotAvailable, and Error carries the reason.
    out = TDumpConverter(settings, paths).Convert(dump, "*.qvd");
    EXPECT_EQ(out.Result, TConvertOutcome::StartFailed);
    EXPECT_FALSE(out.Error.isEmpty());
}

// ---------------------------------------------------------------- the reason

TEST(LastErrorLine, TheLastLineWithTextCleanedAndCut) {
    // 400 characters, more than the 300 kept, so the "cut at 300" case expects 300 of them
    // followed by an ellipsis.
    const std::string forty(400, 'x');
    std::string russian;
    // 50 times 8 characters gives 400 characters but 700 UTF-8 bytes, because each Cyrillic letter
    // takes two bytes; a cut at 300 bytes would leave fewer than 300 characters.
    for (int i = 0; i < 50; ++i) russian += "Ошибка. ";
    struct Case {
        const char* name;
        std::vector<std::string> chunks;  // fed one after the other
        QString text;
    };
    // Text is the last line that holds non-blank text, trimmed. Control and direction-override
    // characters become '_', bytes that are not valid UTF-8 become U+FFFD, and anything past 300
    // characters is cut and ends with an ellipsis.
    const QList<Case> cases = {
        {"nothing", {}, QString()},
        {"only blank lines", {"\n  \n\t\r\n"}, QString()},
        {"one line", {"qvbconv: dump truncated\n"}, QStringLiteral("qvbconv: dump truncated")},
        {"the last of several", {"one\ntwo\nthree\n"}, QStringLiteral("three")},
        {"blank lines after it", {"reason\r\n\n   \n"}, QStringLiteral("reason")},
        {"a last line without its end", {"one\nlast words"}, QStringLiteral("last words")},
        {"split over chunks", {"qvb", "conv: unk", "nown format\n", "\n"}, QStringLiteral("qvbconv: unknown format")},
        {"blanks around", {"  \t spaced \t \n"}, QStringLiteral("spaced")},
        {"C0, DEL and C1 controls", {"a\x1b[1mb\x07" "c\x7f" "d\xc2\x85" "e\xc2\x9b" "f\n"},
         QStringLiteral("a_[1mb_c_d_e_f")},
        {"direction overrides", {"file \xe2\x80\xaegnp.exe\n"}, QStringLiteral("file _gnp.exe")},
        {"not UTF-8", {"bad \xff byte\n"}, QStringLiteral("bad \uFFFD byte")},
        {"exactly 300", {std::string(300, 'y') + "\n"}, QString(300, u'y')},
        {"cut at 300", {forty + "\n"}, QString(300, u'x') + QStringLiteral("…")},
        {"cut by characters, not bytes", {russian + "\n"}, QString::fromStdString(russian).left(300) + QStringLiteral("…")},
        {"a line far longer than kept", {std::string(100000, 'z') + "\n"}, QString(300, u'z') + QStringLiteral("…")},
    };
    // Each case starts from a fresh TLastErrorLine, so no case sees what an earlier one fed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLastErrorLine tail;
        for (const std::string& chunk : c.chunks) tail.Feed(chunk.data(), qsizetype(chunk.size()));
        EXPECT_EQ(tail.Text(), c.text);
        // Memory stays bounded to twice kKeepBytes in every case, the 100000-byte line included.
        EXPECT_LE(tail.KeptBytes(), 2 * TLastErrorLine::kKeepBytes);
    }
}

// 20 blocks of 1 MiB, each ended by a newline, so 20 MiB in all; the bound is checked after every
// block, not just at the end.
TEST(LastErrorLine, KeepsLittleWhateverComes) {
    TLastErrorLine tail;
    const std::string block(1 << 20, 'q');
    for (int i = 0; i < 20; ++i) {
        tail.Feed(block.data(), qsizetype(block.size()));
        tail.Feed("\n", 1);
        EXPECT_LE(tail.KeptBytes(), 2 * TLastErrorLine::kKeepBytes);
    }
    // A short final line replaces the huge ones before it, which shows that earlier lines are
    // dropped rather than joined.
    tail.Feed("the end\n", 8);
    EXPECT_EQ(tail.Text(), QStringLiteral("the end"));
}

// The dump path comes after the fixed prefix, then "\n\r", then the converter's reason line as
// given.
TEST(ConversionFailedMessage, DumpPathThenTheReason) {
    EXPECT_EQ(ConversionFailedMessage("/d/x.qvb", "qvbconv: unknown format"),
              QStringLiteral("Ошибка конвертации файла /d/x.qvb\n\rqvbconv: unknown format"));
}

// ---------------------------------------------------------------- one run

namespace {

// Creates one QCoreApplication on first use, for every test that starts a converter; argc and argv
// are static because Qt requires them to stay valid while the application exists, and the instance
// is not deleted here.
QCoreApplication* EnsureCoreApp() {
    static int argc = 1;
    static char name[] = "viewer_core_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return QCoreApplication::instance();
}

// Each call removes and rewrites tmp/conv.sh with the given /bin/sh body and makes it executable,
// so the cases of a test can reuse one path.
QString Script(const QTemporaryDir& tmp, const QString& body) {
    const QString path = tmp.path() + "/conv.sh";
    QFile::remove(path);
    WriteFile(path, ("#!/bin/sh\n" + body + "\n").toStdString());
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(ConverterRun, OneArgumentOwnFolderAndStartFailure) {
    EnsureCoreApp();
    QTemporaryDir dir;
    // The folder name holds a blank, and the script writes $#, $1 and its working folder to
    // out.txt beside itself.
    const QString folder = dir.path() + "/conv dir";
    const QString script = folder + "/conv.sh";
    ASSERT_TRUE(WriteFile(script,
                                     "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$(pwd)\" > \"$(dirname \"$0\")/out.txt\"\n"));
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
    // Over 300 characters with blanks, an ampersand and quotes; any shell quoting, splitting or
    // cutting would change $# or the text read back.
    const QString arg = dir.path() + "/" + QString(300, u'd') + " with blanks & \"quotes\".qvb";
    QString error;
    {
        // The run lives in its own block, so it is destroyed before out.txt is read.
        TConverterRun run(script, arg);
        ASSERT_TRUE(run.Start(&error)) << error.toStdString();
        ASSERT_TRUE(run.Wait(60000));
    }
    const QStringList lines = QString::fromStdString(qvx::test::ReadFile(folder + "/out.txt")).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], arg);  // not cut, not split
    // The working folder is the script's own folder, not the test's.
    EXPECT_EQ(lines[2], folder);

    error.clear();
    // Neither a missing file nor one without the execute bit starts, and Start fills the error
    // text.
    EXPECT_FALSE(TConverterRun(dir.path() + "/missing", "x").Start(&error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(WriteFile(dir.path() + "/noexec.sh", "#!/bin/sh\n"));
    EXPECT_FALSE(TConverterRun(dir.path() + "/noexec.sh", "x").Start(&error));
}

TEST(ConverterRun, CodesAndReasons) {
    EnsureCoreApp();
    QTemporaryDir tmp;
    struct Case {
        const char* name;
        QString body;
        bool crashed;
        int code;
        QString reason;
    };
    // Reason is the last non-blank line the script wrote to stderr and is empty if it wrote none;
    // "killed" ends by a signal, so its exit code is not compared.
    const QList<Case> cases = {
        {"success", "echo 'qvbconv: written' >&2", false, 0, QStringLiteral("qvbconv: written")},
        {"refused", "echo 'qvbconv: unknown format' >&2\nexit 5", false, 5, QStringLiteral("qvbconv: unknown format")},
        {"silent failure", "exit 9", false, 9, QString()},
        {"killed", "echo 'going' >&2\nkill -KILL $$", true, 0, QStringLiteral("going")},
        // Far more than a pipe holds on both outputs: read while it runs.
        {"floods both outputs",
         "head -c 30000000 /dev/zero | tr '\\0' 'o'\nhead -c 30000000 /dev/zero | tr '\\0' 'e' >&2\n"
         "echo >&2\necho 'qvbconv: flood over' >&2\nexit 3",
         false, 3, QStringLiteral("qvbconv: flood over")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same script path is rewritten for each case, and the dump argument never needs to
        // exist.
        TConverterRun run(Script(tmp, c.body), tmp.path() + "/d.qvb");
        QString error;
        ASSERT_TRUE(run.Start(&error)) << error.toStdString();
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(run.Wait(60000));
        // The timer catches a Wait that only returned true at its limit; the flood case would hang
        // there if the outputs were not drained.
        EXPECT_LT(t.elapsed(), 60000);
        EXPECT_FALSE(run.Running());
        // After an end that Stop did not cause, Stopped stays false.
        EXPECT_FALSE(run.Stopped());
        EXPECT_EQ(run.Crashed(), c.crashed);
        if (!c.crashed) {
            EXPECT_EQ(run.ExitCode(), c.code);
        }
        EXPECT_EQ(run.Reason(), c.reason);
    }
}

TEST(ConverterRun, StopEndsItAndWhatItStarted) {
    EnsureCoreApp();
    QTemporaryDir tmp;
    const QString pids = tmp.path() + "/pids";
    struct Case {
        const char* name;
        QString body;
        int atMostMs;
    };
    // Each script writes its own pid ($$) to the file named by %1; the second also appends its
    // background child's pid to %1.child.
    const QList<Case> cases = {
        {"waits", "echo $$ > \"%1\"\nexec sleep 30", 1500},
        // Its child, started in the background, goes with it.
        {"with a child", "sleep 30 &\necho $! >> \"%1.child\"\necho $$ > \"%1\"\nwait", 1500},
        {"ignores SIGTERM", "trap '' TERM\necho $$ > \"%1\"\nwhile :; do sleep 1; done",
         TConverterRun::kStopGraceMs + 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(pids);
        QFile::remove(pids + ".child");
        // arg fills %1 in the body with the pid file path.
        TConverterRun run(Script(tmp, c.body.arg(pids)), "x");
        ASSERT_TRUE(run.Start());
        // After 100 ms the script is still running.
        EXPECT_FALSE(run.Wait(100)) << "it does not end by itself";
        QElapsedTimer t;
        t.start();
        while (ReadPidFile(pids) <= 0 && t.elapsed() < 10000) run.Wait(20);
        // The shell that wrote $$ is the very process the run reports.
        ASSERT_EQ(ReadPidFile(pids), run.ProcessId());
        t.restart();
        run.Stop();
        EXPECT_TRUE(run.Wait(20000));
        // Stop must end it within 1.5 s; the script that ignores SIGTERM is allowed kStopGraceMs
        // more, yet it still ends.
        EXPECT_LT(t.elapsed(), c.atMostMs);
        EXPECT_TRUE(run.Stopped());
        EXPECT_FALSE(ProcessAlive(run.ProcessId()));
        // Only the "with a child" case writes the child's pid file.
        const qint64 child = ReadPidFile(pids + ".child");
        if (child > 0) {
            EXPECT_TRUE(ProcessGoneWithin(child, 2000)) << "the converter's child outlived the stop";
            // A child that survived is killed here, so a failing case leaves no 30-second sleep
            // behind.
            if (ProcessAlive(child)) ::kill(pid_t(child), SIGKILL);
        }
    }
}

// Destroying a run whose script ignores SIGTERM still ends that process before the destructor
// returns.
TEST(ConverterRun, GoesWithItsOwner) {
    EnsureCoreApp();
    QTemporaryDir tmp;
    qint64 pid = 0;
    {
        TConverterRun run(Script(tmp, "trap '' TERM\nexec sleep 30"), "x");
        ASSERT_TRUE(run.Start());
        pid = run.ProcessId();
        EXPECT_FALSE(run.Wait(100));
    }
    EXPECT_FALSE(ProcessAlive(pid));
}

// Only a zero exit with a newly written archive is Finished. A non-zero exit or a crash is Failed,
// using the stderr line or a fixed message, and a zero exit with no new archive is NoArchive.
TEST(DumpConverter, OutcomesOfAWaitedRun) {
    EnsureCoreApp();
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/bin";
    TAppPaths paths(program, "Quarvex3", tmp.path() + "/config");
    TSettingsFile settings(program + "/Quarvex3.ini");
    settings.WriteString("COMMON", "ExtConvExeName", "conv.sh");
    settings.WriteInteger("COMMON", "ExtConvWaitForResult", 1);
    const QString dump = tmp.path() + "/d.qvb";
    const QString archive = tmp.path() + "/d.qvd";
    WriteFile(dump, "QVB");
    struct Case {
        const char* name;
        QString body;
        bool staleArchive;  // an archive of the dump's name is there before
        TConvertOutcome::Kind kind;
        QString reason;     // %1: the archive
    };
    const QList<Case> cases = {
        {"writes the archive", "printf x > \"${1%.qvb}.qvd\"", false, TConvertOutcome::Finished, QString()},
        {"rewrites a stale archive", "sleep 1; printf xy > \"${1%.qvb}.qvd\"", true, TConvertOutcome::Finished,
         QString()},
        {"refuses", "echo 'qvbconv: dump truncated' >&2\nexit 4", false, TConvertOutcome::Failed,
         QStringLiteral("qvbconv: dump truncated")},
        {"fails silently", "exit 6", false, TConvertOutcome::Failed, QStringLiteral("Конвертор завершился с кодом 6")},
        {"crashes", "kill -SEGV $$", false, TConvertOutcome::Failed, QStringLiteral("Конвертор завершился аварийно")},
        {"writes nothing", "exit 0", false, TConvertOutcome::NoArchive, QStringLiteral("Конвертор не создал архив %1")},
        {"leaves the stale archive", "exit 0", true, TConvertOutcome::NoArchive,
         QStringLiteral("Конвертор не создал архив %1")},
        {"writes nothing but says why", "echo 'qvbconv: wrote /elsewhere.qvd' >&2", false, TConvertOutcome::NoArchive,
         QStringLiteral("qvbconv: wrote /elsewhere.qvd")},
        {"a failure leaves its archive unopened", "printf x > \"${1%.qvb}.qvd\"\nexit 8", false,
         TConvertOutcome::Failed, QStringLiteral("Конвертор завершился с кодом 8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The archive is removed before each case, so the only archive present beforehand is the
        // one staleArchive writes.
        QFile::remove(archive);
        if (c.staleArchive) WriteFile(archive, "old");
        WriteFile(program + "/conv.sh", ("#!/bin/sh\n" + c.body + "\n").toStdString());
        QFile::setPermissions(program + "/conv.sh", QFile::permissions(program + "/conv.sh") | QFile::ExeOwner);
        // A new converter is built for every case, over the same settings.
        const TConvertOutcome out = TDumpConverter(settings, paths).Convert(dump, "*.qvd");
        EXPECT_EQ(out.Result, c.kind);
        // %1 in the expected reason is replaced by the archive's full path.
        EXPECT_EQ(out.Reason, QString(c.reason).replace("%1", archive));
        // ArchivePath is set only for Finished: neither a stale archive nor one written by a
        // failing run is reported.
        EXPECT_EQ(out.ArchivePath, c.kind == TConvertOutcome::Finished ? archive : QString());
    }
}

TEST(DumpConverter, AWaiterThatStopsTheRunCancels) {
    EnsureCoreApp();
    QTemporaryDir tmp;
    const QString program = tmp.path() + "/bin";
    TAppPaths paths(program, "Quarvex3", tmp.path() + "/config");
    TSettingsFile settings(program + "/Quarvex3.ini");
    settings.WriteString("COMMON", "ExtConvExeName", "conv.sh");
    settings.WriteInteger("COMMON", "ExtConvWaitForResult", 1);
    // The script writes the archive first and then sleeps, so an archive exists when the run is
    // ended.
    WriteFile(program + "/conv.sh", "#!/bin/sh\nprintf x > \"${1%.qvb}.qvd\"\nexec sleep 30\n");
    QFile::setPermissions(program + "/conv.sh", QFile::permissions(program + "/conv.sh") | QFile::ExeOwner);
    WriteFile(tmp.path() + "/d.qvb", "QVB");
    qint64 pid = 0;
    // Stops it, as «Отмена» does; and one that returns without waiting (the
    // program ends): the converter is ended all the same.
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "given up");
        const TConvertOutcome out =
            TDumpConverter(settings, paths).Convert(tmp.path() + "/d.qvb", "*.qvd", [&](TConverterRun& run) {
                pid = run.ProcessId();
                run.Wait(300);
                if (stop) {
                    run.Stop();
                    run.Wait();
                }
            });
        // Both passes give Cancelled, whether the callback stopped the run or simply returned.
        EXPECT_EQ(out.Result, TConvertOutcome::Cancelled);
        EXPECT_TRUE(out.ArchivePath.isEmpty()) << "what a stopped converter wrote is not opened";
        // The converter's process is gone by the time Convert returns.
        EXPECT_FALSE(ProcessAlive(pid));
    }
}
