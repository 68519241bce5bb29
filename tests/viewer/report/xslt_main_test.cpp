// The style sheet process run by hand: --help and --version say what it is
// and end, an argument it does not take is refused; without a request of
// the viewer on its standard input it says so.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

struct XsltRun {
    int code = -1;
    QByteArray out, err;
};

XsltRun runXslt(const QStringList& args) {
    XsltRun r;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(qEnvironmentVariable("QVX_BIN_DIR") + QStringLiteral("/quarvex-xslt"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

TEST(XsltProgram, SaysWhatItIsWhenRunByHand) {
    if (!QFileInfo(qEnvironmentVariable("QVX_BIN_DIR") + QStringLiteral("/quarvex-xslt")).isExecutable())
        GTEST_SKIP() << "no quarvex-xslt in QVX_BIN_DIR";
    struct Case {
        QStringList args;
        int code;
        const char* out;  // the beginning of the standard output
        const char* err;  // the beginning of the standard error
    };
    const QByteArray version = QByteArray("quarvex-xslt ") + QVX_VERSION + "\n";
    const Case cases[] = {
        {{"--help"}, 0, "Usage: quarvex-xslt\n", ""},
        {{"-h"}, 0, "Usage: quarvex-xslt\n", ""},
        {{"--version"}, 0, version.constData(), ""},
        {{"-v"}, 0, version.constData(), ""},
        {{"--bogus"}, 2, "", "quarvex-xslt: takes no argument: --bogus (try --help)\n"},
        {{"--help", "more"}, 2, "", "quarvex-xslt: takes no argument: --help (try --help)\n"},
        {{}, 2, "", "quarvex-xslt: no request of the viewer on the standard input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const XsltRun r = runXslt(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(c.out)) << r.out.toStdString();
        EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
        if (*c.out == 0) {
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
        if (*c.err == 0) {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
    }
    // The usage says what the program is for and who starts it.
    EXPECT_TRUE(runXslt({"--help"}).out.contains("Quarvex3"));
}
