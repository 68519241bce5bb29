// Prints the report of a qvb004_01 dump (300 frames unless told; the data
// table loads the whole log) as the viewer does and
// reports the figures: time to make the PDF, time to print it to a file,
// its size, pages and text layer (pdftotext), time until the preview
// window is shown, the memory of the viewer and of the browser's processes
// before the print, after it and after a print cancelled half-way (and how
// long each took to give it back), and their peak memory.
//   bench_report_print [BIN_DIR [FRAMES [KIT]]]   (BIN_DIR: build/bin; KIT: 004-01)
//   bench_report_print --report FILE [PARTS]
// The second form prints a kept report alone (A4, the default page setup),
// in at most PARTS documents at once (default: as the viewer does).
// QVX_BENCH_KEEP_REPORT=DIR keeps the report (bench.htm and its files) in
// DIR, to print it again outside the viewer; QVX_BENCH_NO_PREVIEW and
// QVX_BENCH_NO_CANCEL leave out the preview and the cancelled print.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>

#include "date_time_picker.h"
#include "grid_filter_frame.h"
#include "main_window.h"
#include "message_boxes.h"
#include "modal_runner.h"
#include "page_setup.h"
#include "pdf_overlay.h"
#include "report_naming.h"
#include "report_preview.h"
#include "report_printing.h"
#include "report_support.h"
#include "report_window.h"
#include "report_wizard.h"
#include "settings_file.h"

using namespace qvx;

namespace {

bool Run(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(600000)) return false;
    if (out) *out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A line of /proc/PID/status in kB (VmHWM: the peak resident memory,
// VmRSS: the resident memory now).
qint64 StatusKb(const QString& pid, const QByteArray& key) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
    return 0;
}
qint64 PeakKb(const QString& pid) { return StatusKb(pid, "VmHWM"); }

// The browser's processes: every descendant of this process.
QStringList Descendants() {
    const QString self = QString::number(QCoreApplication::applicationPid());
    QMap<QString, QString> parent;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        const int close = stat.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1) parent.insert(pid, QString::fromLatin1(fields[1]));
    }
    QStringList out;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        QString p = it.value();
        for (int depth = 0; depth < 8 && !p.isEmpty() && p != QLatin1String("1"); ++depth) {
            if (p == self) {
                out << it.key();
                break;
            }
            p = parent.value(p);
        }
    }
    return out;
}

qint64 ChildrenPeakKb(int* count) {
    qint64 sum = 0;
    const QStringList pids = Descendants();
    for (const QString& pid : pids) sum += PeakKb(pid);
    *count = int(pids.size());
    return sum;
}

// The resident memory now of the viewer and of the browser's processes.
struct TMemory {
    qint64 ViewerKb = 0, BrowserKb = 0;
    int Browsers = 0;
};

TMemory MemoryNow() {
    TMemory m;
    m.ViewerKb = StatusKb(QStringLiteral("self"), "VmRSS");
    const QStringList pids = Descendants();
    for (const QString& pid : pids) m.BrowserKb += StatusKb(pid, "VmRSS");
    m.Browsers = int(pids.size());
    return m;
}

QString MemoryText(const TMemory& m, const TMemory* before = nullptr) {
    auto mb = [](qint64 kb) { return QString::number(kb / 1024); };
    auto delta = [&](qint64 now, qint64 then) {
        const qint64 d = (now - then) / 1024;
        return QStringLiteral(" (%1%2)").arg(d >= 0 ? QStringLiteral("+") : QString()).arg(d);
    };
    return QStringLiteral("viewer %1 MB%2, browser processes (%3) %4 MB%5")
        .arg(mb(m.ViewerKb), before ? delta(m.ViewerKb, before->ViewerKb) : QString())
        .arg(m.Browsers)
        .arg(mb(m.BrowserKb), before ? delta(m.BrowserKb, before->BrowserKb) : QString());
}

// Waits (the event loop running) until the memory is back within 32 MB of
// what it was, in the viewer and in the browser's processes, for at most
// QVX_BENCH_SETTLE_MS (default 30 s): the milliseconds it took, -1 when it
// did not come back; the memory then.
qint64 WaitForMemoryBack(const TMemory& before, TMemory& now) {
    const qint64 limit = qEnvironmentVariableIsSet("QVX_BENCH_SETTLE_MS")
                             ? qEnvironmentVariableIntValue("QVX_BENCH_SETTLE_MS")
                             : 30000;
    const qint64 slack = 32 * 1024;
    QElapsedTimer t;
    t.start();
    for (;;) {
        now = MemoryNow();
        if (now.ViewerKb <= before.ViewerKb + slack && now.BrowserKb <= before.BrowserKb + slack) return t.elapsed();
        if (t.elapsed() >= limit) return -1;
        QApplication::processEvents(QEventLoop::AllEvents, 100);
    }
}

QString BackText(qint64 ms) {
    return ms < 0 ? QStringLiteral("not back within the wait") : QStringLiteral("back in %1 ms").arg(ms);
}

// Boxes written to the standard error and answered "Yes" (the warning on
// tables that were not loaded goes on to the report).
class TGoOnBoxes : public IMessageBoxes {
public:
    bool Show(QWidget*, const QString& caption, const QString& text, TMsgIcon, TMsgButtons) override {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
        return true;
    }
};

// A kept report printed alone: the browser's share of a print.
int PrintReportAlone(const QString& report, int parts) {
    QTextStream out(stdout);
    // The profile outlives every page and process of the print: it is left
    // to the end of the program.
    auto* profile = new QWebEngineProfile;
    TReportPrintInput in;
    in.ReportPath = QFileInfo(report).absoluteFilePath();
    in.Title = QStringLiteral("bench");
    in.Setup = DefaultPageSetup();
    in.Paper = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    in.AtOnce = parts;
    // QVX_BENCH_ONE_GO: the report in one go, for the pages to compare.
    if (qEnvironmentVariableIsSet("QVX_BENCH_ONE_GO")) in.PartBytes = 0;
    QElapsedTimer t;
    t.start();
    const TReportPdf pdf = MakeReportPdf(profile, in);
    const qint64 ms = t.elapsed();
    out << "PDF made: " << (pdf.Ok ? QStringLiteral("ok") : pdf.Error) << ", " << ms << " ms, " << pdf.Pdf.size()
        << " bytes, " << pdf.Pages << " pages, in " << pdf.Documents << " parts"
        << (pdf.WhyInOneGo.isEmpty() ? QString() : QStringLiteral(" (in one go: ") + pdf.WhyInOneGo + u')') << "\n";
    if (const QString keep = qEnvironmentVariable("QVX_BENCH_KEEP_PDF"); !keep.isEmpty()) {
        QFile f(keep);
        if (f.open(QIODevice::WriteOnly)) f.write(pdf.Pdf);
    }
    int children = 0;
    const qint64 childKb = ChildrenPeakKb(&children);
    out << "peak memory: bench " << PeakKb(QStringLiteral("self")) / 1024 << " MB, browser processes (" << children
        << ") " << childKb / 1024 << " MB\n";
    return pdf.Ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    TGoOnBoxes boxes;
    SetMessageBoxes(&boxes);
    const QStringList args = app.arguments();
    if (args.size() > 2 && args[1] == QLatin1String("--report"))
        return PrintReportAlone(args[2], args.size() > 3 ? args[3].toInt() : 0);
    const QString bin = args.size() > 1 ? args[1] : QCoreApplication::applicationDirPath() + "/../../bin";
    const QString frames = args.size() > 2 ? args[2] : QStringLiteral("300");
    const QString kit = args.size() > 3 ? args[3] : QStringLiteral("004-01");
    QTextStream out(stdout);

    QTemporaryDir work;
    const QString dump = work.filePath("crane.qvb"), qvd = work.filePath("crane.qvd");
    QString log;
    if (!Run(bin + "/qvbsample", {kit, dump, frames, "20"}, &log) ||
        !Run(bin + "/qvbconv", {dump, "-o", qvd, "--kits", bin + "/kits"}, &log)) {
        out << "could not make the archive: " << log << '\n';
        return 1;
    }
    const QString prog = work.filePath("prog");
    QDir().mkpath(prog);
    {
        QFile ini(prog + "/Quarvex3.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write("[COMMON]\nAskForExit=0\n");
    }
    TSettingsFile settings(prog + "/Quarvex3.ini");
    TAppPaths paths(prog, QStringLiteral("Quarvex3"), work.filePath("cfg"));
    TfrmVadIdidev w(settings, paths);
    w.resize(1200, 800);
    w.show();
    w.OpenLog(qvd);
    // The whole log into the data table (its default period holds only the
    // last part), so the report has a row for every frame.
    TfrmGridFilter* table = w.DataGridFilter();
    table->CmbLocalBDate()->SetDateTime(table->RangeBegin());
    table->CmbLocalEDate()->SetDateTime(table->RangeEnd());
    table->RbPeriod()->setChecked(true);
    QApplication::processEvents();
    w.btnGOClick(table);
    QString crane;
    SetModalRunner([&](QDialog* d) {
        auto* wiz = qobject_cast<TfrmChooseRPform*>(d);
        if (!wiz) return int(QDialog::Rejected);
        crane = wiz->edtRepFileName()->text().section(QString::fromUtf8(" №"), 0, 0);
        wiz->edtRepFileName()->setText(QStringLiteral("bench"));
        // Every page of the layout, as the report had.
        for (int i = 0; i < wiz->clbRPtemplates()->count(); ++i)
            wiz->clbRPtemplates()->item(i)->setCheckState(Qt::Checked);
        for (int i = 0; i < 3; ++i) wiz->btnNext()->click();
        return wiz->result();
    });
    if (!BuildReport(&w)) {
        out << "no report\n";
        return 1;
    }
    auto* rw = qobject_cast<TfrmHTMLReport*>(w.ReportWindow());
    QElapsedTimer t;
    t.start();
    while (!rw->Navigated() && t.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QString report = rw->ReportPath();
    QByteArray html;
    {
        QFile f(report);
        if (f.open(QIODevice::ReadOnly)) html = f.readAll();
    }
    // QVX_BENCH_KEEP_REPORT names a folder to keep the report file in.
    if (const QString keep = qEnvironmentVariable("QVX_BENCH_KEEP_REPORT"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        QFile::remove(keep + "/bench.htm");
        QFile::copy(report, keep + "/bench.htm");
        const QString files = ReportFilesDirOf(report);
        QDir().mkpath(keep + "/" + QFileInfo(files).fileName());
        for (const QString& name : QDir(files).entryList(QDir::Files))
            QFile::copy(files + "/" + name, keep + "/" + QFileInfo(files).fileName() + "/" + name);
    }
    out << "report: " << html.size() << " bytes, " << frames << " frames, " << html.count("<TR>\r\n<TD>")
        << " table rows, " << html.count("<br class=\"pagebreak\">") << " page breaks, crane \"" << crane << "\"\n";
    // QVX_BENCH_REPORT_ONLY: the report made (and kept), nothing printed.
    if (qEnvironmentVariableIsSet("QVX_BENCH_REPORT_ONLY")) return 0;

    // The memory with the report shown, before any print: what a print
    // should give back.
    {
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    const TMemory before = MemoryNow();
    out << "memory before the print: " << MemoryText(before) << '\n';

    // Print to file: the dialog's choice of a PDF file, then the printing.
    t.restart();
    TReportPdf pdf = rw->MakePrintPdf(rw->PagePaper());
    const qint64 makeMs = t.elapsed();
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(work.filePath("printed.pdf"));
    QString error;
    const bool written = pdf.Ok && PrintReportPdf(pdf.Pdf, &printer, &error);
    const qint64 printMs = t.elapsed();
    out << "print to file: " << (written ? "ok" : qPrintable(pdf.Error + error)) << ", " << printMs
        << " ms (PDF made in " << makeMs << " ms), " << pdf.Pdf.size() << " bytes, " << pdf.Pages << " pages\n";
    const qsizetype pdfImages = pdf.Pdf.count("/Subtype /Image");
    // QVX_BENCH_KEEP_PDF names a file to keep the printed PDF in.
    if (const QString keep = qEnvironmentVariable("QVX_BENCH_KEEP_PDF"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(work.filePath("printed.pdf"), keep);
    }
    // The print's own memory given back (the PDF is the viewer's until it
    // has gone to the printer).
    const int pages = pdf.Pages;
    pdf = TReportPdf();
    {
        TMemory after;
        const qint64 back = WaitForMemoryBack(before, after);
        out << "memory after the print: " << MemoryText(after, &before) << ", " << BackText(back) << '\n';
    }
    QString text;
    Run(QStringLiteral("pdftotext"), {work.filePath("printed.pdf"), "-"}, &text);
    out << "text layer: " << text.size() << " characters, crane name " << (text.contains(crane) ? "found" : "NOT found")
        << ", page number \"" << pages << "\" " << (text.contains(QString::number(pages)) ? "found" : "NOT found")
        << ", page images: " << pdfImages << '\n';

    // Preview: from the action until its window is shown with its pages
    // (QVX_BENCH_NO_PREVIEW leaves it out).
    const bool preview = !qEnvironmentVariableIsSet("QVX_BENCH_NO_PREVIEW");
    qint64 shownMs = -1;
    int previewPages = 0;
    SetModalRunner([&](QDialog* d) {
        auto* p = qobject_cast<TReportPreview*>(d);
        if (!p) return int(QDialog::Rejected);
        p->show();
        QApplication::processEvents();
        shownMs = t.elapsed();
        previewPages = p->Document()->pageCount();
        // Let it draw its pages a while, as a user would look at them.
        QElapsedTimer look;
        look.start();
        while (look.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 50);
        return int(QDialog::Rejected);
    });
    t.restart();
    if (preview) {
        rw->PrintPreview();
        out << "preview shown: " << shownMs << " ms, " << previewPages << " pages\n";
    }
    SetModalRunner({});

    // A print cancelled half-way (its «Отмена» pressed once half its steps
    // are done): how long until the print has ended, and until its memory
    // is back. QVX_BENCH_NO_CANCEL leaves it out.
    if (!qEnvironmentVariableIsSet("QVX_BENCH_NO_CANCEL")) {
        {
            TMemory now;
            WaitForMemoryBack(before, now);
        }
        QTimer press;
        QElapsedTimer sinceCancel;
        int cancelDone = 0, cancelSteps = 0;
        qint64 cancelAtMs = -1;
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* progress = rw->findChild<QProgressDialog*>(QStringLiteral("PrintProgress"));
            auto* bar = progress ? progress->findChild<QProgressBar*>() : nullptr;
            auto* button = progress ? progress->findChild<QPushButton*>() : nullptr;
            if (!bar || !button || sinceCancel.isValid() || bar->maximum() <= 0 || bar->value() * 2 < bar->maximum())
                return;
            cancelDone = bar->value();
            cancelSteps = bar->maximum();
            cancelAtMs = t.elapsed();
            sinceCancel.start();
            button->click();
        });
        press.start(20);
        t.restart();
        const TReportPdf cancelled = rw->MakePrintPdf(rw->PagePaper());
        press.stop();
        const qint64 endedMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
        TMemory after;
        const qint64 back = WaitForMemoryBack(before, after);
        out << "cancelled print: " << (cancelled.Cancelled ? "cancelled" : "NOT cancelled") << " at step " << cancelDone
            << " of " << cancelSteps << " after " << cancelAtMs << " ms, ended "
            << endedMs << " ms after the cancel; memory " << MemoryText(after, &before) << ", " << BackText(back)
            << (back >= 0 ? QStringLiteral(" after the print ended") : QString()) << '\n';
    }
    int children = 0;
    const qint64 childKb = ChildrenPeakKb(&children);
    out << "peak memory: viewer " << PeakKb(QStringLiteral("self")) / 1024 << " MB, browser processes (" << children
        << ") " << childKb / 1024 << " MB\n";
    SetMessageBoxes(nullptr);
    return written ? 0 : 1;
}
