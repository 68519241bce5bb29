// A raw dump opened in the main window, offscreen, with converters of the
// test's own: a failed conversion is reported with the converter's reason
// and followed by the exit question; the program stays painted while the
// converter runs, its «Отмена» ends the converter; the converter does not
// outlive the program.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <functional>
#include <memory>

#include "main_window.h"
#include "modal_runner.h"
#include "my_page_control.h"
#include "settings_file.h"
#include "test_archives.h"
#include "main_window_fixture.h"
#include "viewer_test_support.h"

using namespace qvx;
using namespace qvx::test;

namespace {

// The exact text the tests expect in the second box of every failed conversion; box texts are
// compared whole, so any difference fails the test.
const QString kExitQuestion = QStringLiteral("Завершить работу с программой?");
// The caption ShownWindow looks for to find the converter's progress window; while a shown window
// has it, the conversion is still being waited on.
const QString kConvertCaption = QStringLiteral("Конвертация…");

// Calls step every 20 ms, from whatever event loop runs, until it returns true.
class TPoller {
public:
    // The timer has no parent and belongs to the poller, so polling ends when the poller goes out
    // of scope. It fires only while an event loop runs, such as the one the window keeps running
    // inside OpenLog while it waits for the converter.
    explicit TPoller(std::function<bool()> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this]() {
            // done_ keeps step_ from running again once it has returned true, even if one more
            // timeout is delivered.
            if (!done_ && step_()) {
                done_ = true;
                timer_.stop();
            }
        });
        // At 20 ms, a converter that sleeps one second gives about 50 ticks, well over the 10 that
        // the waiting test requires.
        timer_.start(20);
    }
    bool Done() const { return done_; }

private:
    std::function<bool()> step_;
    QTimer timer_;
    bool done_ = false;
};

// The shown top-level window with the caption, if any.
QWidget* ShownWindow(const QString& caption) {
    // Only visible windows count, so a progress window that is hidden after the conversion gives
    // nullptr.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == caption) return w;
    return nullptr;
}

// Looks through every descendant push button for an exact text match; the first match wins, and
// nullptr means no such button.
QPushButton* ButtonOf(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// A click as the window system delivers it (modal windows block it).
void Click(QPushButton* b) {
    // The click goes to the QWindow of the button's top-level widget, at the button's centre
    // mapped into it, so Qt's modal blocking applies as it does to a real click.
    // QAbstractButton::click() would not be subject to it.
    QWidget* top = b->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, b->mapTo(top, b->rect().center()));
}

// Each test writes the ini through prog_ and then makes a fresh window. boxes_ collects the
// message boxes shown, with caption, icon and text; its Answers set the replies to questions.
class DumpConversionTest : public TMainWindowTest {
protected:
    // The ini is written before the window is made, so the new window is built with these
    // settings.
    TfrmVadIdidev& Window(const QString& ini) {
        prog_.WriteIni(ini);
        return NewWindow();
    }
    // The converter is conv.sh with waiting for its result turned on; more adds keys to the same
    // [COMMON] section, e.g. "AskForExit=0\n".
    TfrmVadIdidev& Waiting(const QString& more = QString()) {
        return Window(QStringLiteral("[COMMON]\nExtConvExeName=conv.sh\nExtConvWaitForResult=1\n") + more);
    }
    // Each call replaces conv.sh whole, puts a sh shebang first and adds the owner's execute bit
    // so the script can be started as a program; the script gets the dump path as $1.
    void WriteScript(const QString& body) {
        QFile f(prog_.File(QStringLiteral("conv.sh")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // The dump is written under logs_; the stub scripts never read its bytes, only its path.
    QString Dump(const QString& name = QStringLiteral("d.qvb"), const QByteArray& bytes = "dump") {
        const QString dump = logs_.filePath(name);
        QFile f(dump);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return dump;
    }
    // Example: for d.qvb with the reason "qvbconv: dump truncated", the text ends in
    // "…d.qvb\n\rqvbconv: dump truncated".
    static QString Failure(const QString& dump, const QString& reason) {
        return QStringLiteral("Ошибка конвертации файла ") + dump + QStringLiteral("\n\r") + reason;
    }

};

// ---------------------------------------------------------------- failures

TEST_F(DumpConversionTest, AFailedConversionIsReportedWithTheConvertersReason) {
    // forty is 400 digits, so the expected reason is its first 300 and an ellipsis. russian is the
    // same 400 characters long, and its cut is expected by characters, not UTF-8 bytes.
    const QString forty = QStringLiteral("0123456789").repeated(40);
    const QString russian = QStringLiteral("Ошибка. ").repeated(50);
    struct Case {
        const char* name;
        QString script;
        QString reason;  // %1: the archive looked for
    };
    // The cases expect the following reason: the last stderr line that is not blank, without its
    // CR; ESC, TAB and BEL each become "_"; and lines over 300 characters are cut. With no stderr
    // text, the reason comes from the exit code, the crash or the missing archive.
    const QList<Case> cases = {
        {"unknown format, last of several lines",
         "echo 'qvbconv: reading' >&2\necho \"qvbconv: unknown format: no kit for 099-01 ($1)\" >&2\nexit 5",
         QStringLiteral("qvbconv: unknown format: no kit for 099-01 (%2)")},
        {"blank lines and a CR after the reason",
         "printf 'first\\nqvbconv: dump truncated\\r\\n\\n   \\n' >&2\nexit 4",
         QStringLiteral("qvbconv: dump truncated")},
        {"last line without its line end", "printf 'one\\nlast words' >&2\nexit 8", QStringLiteral("last words")},
        {"control characters replaced", "printf 'bad\\033[31m red\\tx\\a\\n' >&2\nexit 1",
         QStringLiteral("bad_[31m red_x_")},
        {"a long line cut", "echo '" + forty + "' >&2\nexit 3", forty.left(300) + QStringLiteral("…")},
        {"a long line in Russian cut by characters", "echo '" + russian + "' >&2\nexit 3",
         russian.left(300) + QStringLiteral("…")},
        {"non-zero code without a word", "exit 3", QStringLiteral("Конвертор завершился с кодом 3")},
        {"killed", "kill -KILL $$", QStringLiteral("Конвертор завершился аварийно")},
        {"no archive without a word", "exit 0", QStringLiteral("Конвертор не создал архив %1")},
        {"no archive, with a word", "echo 'qvbconv: wrote elsewhere' >&2\nexit 0",
         QStringLiteral("qvbconv: wrote elsewhere")},
    };
    // All cases share d.qvb, whose archive is d.qvd, the same name with the other extension.
    const QString dump = Dump();
    const QString archive = logs_.filePath(QStringLiteral("d.qvd"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteScript(c.script);
        boxes_.Boxes.clear();
        TfrmVadIdidev& w = Waiting();
        w.show();
        w.OpenLog(dump);
        // Exactly the failure and the exit question; on a mismatch the joined texts show what was
        // shown instead.
        ASSERT_EQ(boxes_.Count(), 2) << boxes_.Texts().join('|').toStdString();
        EXPECT_EQ(boxes_.Boxes[0].Caption, QStringLiteral("Quarvex 3"));
        EXPECT_EQ(boxes_.Boxes[0].Icon, TMsgIcon::Error);
        // The copy leaves the const case untouched; %1 becomes the archive path and %2 the dump
        // path.
        EXPECT_EQ(boxes_.Boxes[0].Text, Failure(dump, QString(c.reason).replace("%1", archive).replace("%2", dump)));
        // Then the exit question, as after a failed open; OK ends the program.
        EXPECT_EQ(boxes_.Boxes[1].Caption, QStringLiteral("Выход из программы"));
        EXPECT_EQ(boxes_.Boxes[1].Text, kExitQuestion);
        // With no Answers set, the question's OK shows as an accepted close, and the hidden pcMain
        // shows that no log page was opened.
        EXPECT_TRUE(w.CloseWasAccepted());
        EXPECT_TRUE(w.pcMain()->isHidden());
    }
}

TEST_F(DumpConversionTest, AStaleArchiveIsNoArchive) {
    // An archive of the dump's name from before: the converter did not
    // write it, so it is not opened, and the failure is told.
    const QString dump = Dump();
    // The old archive is there before the converter starts, and the converter writes nothing. The
    // expected text is still the one for a missing archive.
    QFile old(logs_.filePath(QStringLiteral("d.qvd")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    WriteScript(QStringLiteral("exit 0"));
    TfrmVadIdidev& w = Waiting(QStringLiteral("AskForExit=0\n"));
    w.OpenLog(dump);
    // With AskForExit=0 there is only the failure, and the close is accepted without a question.
    ASSERT_EQ(boxes_.Count(), 1) << "no question when AskForExit is off";
    EXPECT_EQ(boxes_.Boxes[0].Text,
              Failure(dump, QStringLiteral("Конвертор не создал архив ") + logs_.filePath(QStringLiteral("d.qvd"))));
    EXPECT_TRUE(w.CloseWasAccepted());
}

TEST_F(DumpConversionTest, DecliningTheExitQuestionLeavesNoLogOpen) {
    const QString dump = Dump();
    WriteScript(QStringLiteral("echo 'qvbconv: cannot read' >&2\nexit 4"));
    // The exit question gets a no. The window stays shown with no page, the bare title and
    // File/Close disabled.
    boxes_.Answers = {false};
    TfrmVadIdidev& w = Waiting();
    w.show();
    w.OpenLog(dump);
    ASSERT_EQ(boxes_.Count(), 2);
    EXPECT_FALSE(w.CloseWasAccepted());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.pcMain()->isHidden());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
    EXPECT_FALSE(w.aFileClose()->isEnabled());
}

// The converter host itself on dumps it refuses: its reason reaches the box.
TEST_F(DumpConversionTest, TheHostsRefusalsAreReported) {
    // The test skips, rather than fails, when the real converter is not in the folder BinDir
    // gives.
    const QString conv = BinDir() + QStringLiteral("/qvbconv");
    if (BinDir().isEmpty() || !QFileInfo(conv).isExecutable()) GTEST_SKIP() << "no qvbconv in QVX_BIN_DIR";
    // conv.sh only execs the host with the dump path, so the stderr and exit code are the host's
    // own.
    WriteScript(QStringLiteral("exec \"%1\" \"$1\"").arg(conv));
    // 7 header bytes, then the section "format" with a format nobody knows.
    QByteArray unknown("QVBDUMP");
    unknown += char(6);
    unknown += "format";
    unknown += QByteArray::fromHex("24000000");
    unknown += QByteArray(32, 'X');
    unknown += QByteArray::fromHex("e7030100");
    struct Case {
        const char* name;
        QString dump;
        bool exists;
    };
    const QString renamed = logs_.filePath(QStringLiteral("renamed.qvb"));
    const QList<Case> cases = {
        {"truncated", Dump(QStringLiteral("truncated.qvb"), "QVB"), true},
        {"unknown format", Dump(QStringLiteral("unknown.qvb"), unknown), true},
        // A recent entry whose dump was renamed since.
        {"missing", logs_.filePath(QStringLiteral("was-here.qvb")), false},
    };
    // The host's wording is not fixed here. Each case checks only the "qvbconv: " prefix, at least
    // six characters after it, and a reason on one line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_.Boxes.clear();
        TfrmVadIdidev& w = Waiting();
        w.OpenLog(c.dump);
        ASSERT_EQ(boxes_.Count(), 2) << boxes_.Texts().join('|').toStdString();
        // For the missing case, the failure still names the path of the recent entry that no
        // longer exists.
        const QString prefix = Failure(c.dump, QStringLiteral("qvbconv: "));
        EXPECT_TRUE(boxes_.Boxes[0].Text.startsWith(prefix)) << boxes_.Boxes[0].Text.toStdString();
        EXPECT_GT(boxes_.Boxes[0].Text.size(), prefix.size() + 5);
        EXPECT_FALSE(boxes_.Boxes[0].Text.mid(prefix.size()).contains('\n'));
        EXPECT_EQ(boxes_.Boxes[1].Text, kExitQuestion);
    }
}

TEST_F(DumpConversionTest, ARecentDumpRenamedSinceIsReported) {
    const QString dump = Dump();
    // When the dump exists, the stub writes the archive beside it, e.g. /x/d.qvb gives /x/d.qvd.
    // The first open succeeds and puts the dump in the recent list.
    WriteScript(QStringLiteral(
        "[ -f \"$1\" ] || { echo \"qvbconv: cannot open dump $1: No such file or directory\" >&2; exit 4; }\n"
        "printf x > \"${1%.qvb}.qvd\""));
    TfrmVadIdidev& w = Waiting(QStringLiteral("AskForExit=0\n"));
    w.OpenLog(dump);
    QAction* entry = nullptr;
    // Entries are matched by the file name in their text; the last match wins.
    for (QAction* a : w.puHistory()->actions())
        if (a->text().contains(QStringLiteral("d.qvb"))) entry = a;
    ASSERT_NE(entry, nullptr) << "the dump is in the recent list";
    ASSERT_TRUE(QFile::rename(dump, logs_.filePath(QStringLiteral("renamed.qvb"))));
    boxes_.Boxes.clear();
    entry->trigger();
    // One box, since AskForExit is off. The old path appears both as the dump and inside the
    // converter's own message.
    ASSERT_EQ(boxes_.Count(), 1) << boxes_.Texts().join('|').toStdString();
    EXPECT_EQ(boxes_.Boxes[0].Text,
              Failure(dump, QStringLiteral("qvbconv: cannot open dump ") + dump +
                                QStringLiteral(": No such file or directory")));
}

// ---------------------------------------------------------------- waiting

TEST_F(DumpConversionTest, CancelEndsTheConverterAndOpensNothing) {
    // The second converter ignores SIGTERM, yet it must still be gone within the limits below.
    struct Case {
        const char* name;
        const char* script;  // %1: the file for the converter's process id
    };
    const QList<Case> cases = {
        {"a converter that waits", "echo $$ > \"%1\"\nexec sleep 30"},
        {"a converter that ignores SIGTERM",
         "echo $$ > \"%1\"\ntrap '' TERM\ni=0\nwhile [ $i -lt 30 ]; do sleep 1; i=$((i+1)); done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pid file is removed first so a pid from the previous case cannot satisfy the poller.
        const QString pidFile = logs_.filePath(QStringLiteral("pid"));
        QFile::remove(pidFile);
        WriteScript(QString::fromUtf8(c.script).arg(pidFile));
        const QString dump = Dump();
        boxes_.Boxes.clear();
        TfrmVadIdidev& w = Waiting();
        w.show();
        bool shown = false, hadCancel = false;
        // Отмена is clicked only once the progress window shows and the script has written its
        // pid, so the click meets a running converter whose pid is known for the checks.
        TPoller poll([&]() {
            QWidget* progress = ShownWindow(kConvertCaption);
            if (!progress || ReadPidFile(pidFile) <= 0) return false;
            shown = true;
            QPushButton* cancel = ButtonOf(progress, QStringLiteral("Отмена"));
            hadCancel = cancel != nullptr;
            if (cancel) Click(cancel);
            return true;
        });
        QElapsedTimer t;
        t.start();
        // OpenLog returns only after the conversion ends. The 15 s bound is half of the 30 s
        // either converter would otherwise run.
        w.OpenLog(dump);
        EXPECT_LT(t.elapsed(), 15000) << "the converter was not ended";
        EXPECT_TRUE(shown) << "no window \"Конвертация…\" while the converter ran";
        EXPECT_TRUE(hadCancel);
        const qint64 pid = ReadPidFile(pidFile);
        EXPECT_TRUE(ProcessGoneWithin(pid, 2000)) << "the converter still runs";
        // A converter that outlived the check is killed so it does not stay behind for the next
        // case.
        if (ProcessAlive(pid)) ::kill(pid_t(pid), SIGKILL);
        // Cancel brings no box at all: neither a failure nor the exit question.
        EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
        EXPECT_FALSE(w.CloseWasAccepted());
        EXPECT_TRUE(w.pcMain()->isHidden());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrisol Quarvex 3"));
        EXPECT_EQ(ShownWindow(kConvertCaption), nullptr);
    }
}

TEST_F(DumpConversionTest, TheProgramStaysServedWhileTheConverterRuns) {
    // A converter that takes a while and then writes its archive: the event
    // loop keeps running meanwhile (timers, painting), and the archive is
    // then opened (here an archive that is no log: its error follows).
    WriteScript(QStringLiteral("sleep 1\nprintf x > \"${1%.qvb}.qvd\""));
    const QString dump = Dump();
    TfrmVadIdidev& w = Waiting(QStringLiteral("AskForExit=0\n"));
    w.show();
    int ticks = 0;
    bool progressSeen = false;
    TPoller poll([&]() {
        // The step never returns true, so it counts every tick until the poller goes out of scope.
        ++ticks;
        if (ShownWindow(kConvertCaption)) progressSeen = true;
        return false;
    });
    w.OpenLog(dump);
    // About 50 ticks are expected; 10 leaves room for a slow machine.
    EXPECT_GE(ticks, 10) << "the event loop did not run while waiting";
    EXPECT_TRUE(progressSeen);
    EXPECT_EQ(ShownWindow(kConvertCaption), nullptr);
    ASSERT_GE(boxes_.Count(), 1);
    // The archive holds only "x", so some error box follows, but it must not be the conversion
    // failure.
    EXPECT_FALSE(boxes_.Boxes[0].Text.startsWith(QStringLiteral("Ошибка конвертации"))) << "the archive was opened";
}

// The converter ends with the program, however the program ends.
TEST_F(DumpConversionTest, TheConverterDiesWithTheProgram) {
    // Signals go to a separate process running the built program, so the test process is not hit
    // by them.
    const QString viewer = BinDir() + QStringLiteral("/Quarvex3");
    if (BinDir().isEmpty() || !QFileInfo(viewer).isExecutable()) GTEST_SKIP() << "no Quarvex3 in QVX_BIN_DIR";
    // The copy goes into the folder where prog_ writes the ini and conv.sh.
    const QString prog = prog_.File(QStringLiteral("Quarvex3"));
    ASSERT_TRUE(QFile::copy(viewer, prog));
    struct Case {
        const char* name;
        const char* script;
        int signal;
    };
    // SIGKILL gives the program no chance to run any code before it ends, so the converter's end
    // cannot depend on the program's exit path. SIGTERM covers an ordinary termination.
    const QList<Case> cases = {
        {"killed", "echo $$ > \"%1\"\nexec sleep 60", SIGKILL},
        {"killed, converter ignores SIGTERM", "echo $$ > \"%1\"\ntrap '' TERM\nexec sleep 60", SIGKILL},
        {"terminated", "echo $$ > \"%1\"\nexec sleep 60", SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pidFile = logs_.filePath(QStringLiteral("pid"));
        QFile::remove(pidFile);
        WriteScript(QString::fromUtf8(c.script).arg(pidFile));
        prog_.WriteIni(QStringLiteral("[COMMON]\nExtConvExeName=conv.sh\nExtConvWaitForResult=1\nAskForExit=0\n"));
        QProcess p;
        // The offscreen platform and a home under prog_ keep the child off any display and off the
        // user's settings.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), prog_.File(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), prog_.File(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), prog_.File(QStringLiteral("home/.local/share")));
        env.remove(QStringLiteral("QVX_EXIT_AFTER_OPEN"));
        p.setProcessEnvironment(env);
        // The child's stderr goes to the test's own for diagnosis; its stdout is discarded.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        // The dump is the only argument, and the converter's pid appearing shows that it started
        // without any UI action.
        p.start(prog, {Dump()});
        ASSERT_TRUE(p.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        while (ReadPidFile(pidFile) <= 0 && t.elapsed() < 20000) QThread::msleep(20);
        // The loop above waits up to 20 s for the script to write its pid.
        const qint64 pid = ReadPidFile(pidFile);
        ASSERT_GT(pid, 0) << "the converter did not start";
        // The pause lets the program get past the converter's start before the signal comes.
        QThread::msleep(200);
        ::kill(pid_t(p.processId()), c.signal);
        // The signal went to the program alone, never to the converter's pid, so the converter
        // must end because the program ended.
        EXPECT_TRUE(p.waitForFinished(10000));
        EXPECT_TRUE(ProcessGoneWithin(pid, 5000)) << "the converter outlived the program";
        if (ProcessAlive(pid)) ::kill(pid_t(pid), SIGKILL);
    }
}

} // namespace
