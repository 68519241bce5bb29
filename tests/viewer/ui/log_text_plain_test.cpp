// A log from someone else whose every text holds markup: whatever widget
// the viewer makes for it shows the text as it is written, and nothing the
// markup names (an image, here a FIFO beside the log) is ever opened.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLegendMarker>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "date_time_picker.h"
#include "dump_conversion.h"
#include "frame_load.h"
#include "grid_filter_frame.h"
#include "grid_setup_dialog.h"
#include "history_files.h"
#include "main_window.h"
#include "message_boxes.h"
#include "modal_runner.h"
#include "my_page_control.h"
#include "my_string_grid.h"
#include "progress_window.h"
#include "report_support.h"
#include "report_wizard.h"
#include "search_dialog.h"
#include "settings_file.h"
#include "main_window_fixture.h"
#include "viewer_test_support.h"

using namespace qvx;
using namespace qvx::test;

namespace {

// The markup every text of the log holds. The image is a FIFO in the
// current folder: a widget that renders the text as rich text opens it.
const QString kMarkup = QStringLiteral("<b>X</b><img src=\"fifo\">");
// The same for the names of files and folders, which hold no slash.
const QString kNameMarkup = QStringLiteral("<b>X<img src=\"fifo\">");

// Watches a FIFO from a thread of its own: every open of it for reading is
// counted and answered at once by an open and close for writing, so that a
// reader gets the end of the file instead of waiting for ever.
class TFifoWatch {
public:
    explicit TFifoWatch(const QString& path) : path_(QFile::encodeName(path)) {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        if (made_) thread_ = std::thread([this]() { watch(); });
    }
    ~TFifoWatch() { Finish(); }
    bool Made() const { return made_; }
    // The opens by the program so far.
    int Opens() const { return opens_; }
    // Ends the watch; the number of opens by the program.
    int Finish() {
        if (thread_.joinable()) {
            closing_ = true;
            // Lets the thread's waiting open return.
            const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK);
            thread_.join();
            if (fd >= 0) ::close(fd);
        }
        return opens_;
    }

private:
    void watch() {
        while (!closing_) {
            const int fd = ::open(path_.constData(), O_WRONLY);
            if (!closing_) ++opens_;
            if (fd >= 0) ::close(fd);
        }
    }
    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> closing_{false};
    std::atomic<int> opens_{0};
    std::thread thread_;
};

bool HoldsMarkup(const QString& text) { return text.contains(kMarkup) || text.contains(kNameMarkup); }
bool RendersMarkup(const QString& text, bool rich) { return rich && HoldsMarkup(text); }
bool TipRendersMarkup(const QString& tip) { return RendersMarkup(tip, Qt::mightBeRichText(tip)); }

void WalkModel(const QAbstractItemModel* m, const QModelIndex& parent, const QString& who, QStringList& out) {
    if (!m) return;
    for (int r = 0; r < m->rowCount(parent); ++r)
        for (int c = 0; c < m->columnCount(parent); ++c) {
            const QModelIndex i = m->index(r, c, parent);
            if (TipRendersMarkup(m->data(i, Qt::ToolTipRole).toString()))
                out << who + QStringLiteral(" item tool tip %1,%2").arg(r).arg(c);
            if (c == 0 && m->hasChildren(i)) WalkModel(m, i, who, out);
        }
    if (parent.isValid()) return;
    for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        const int n = o == Qt::Horizontal ? m->columnCount() : m->rowCount();
        for (int s = 0; s < n; ++s)
            if (TipRendersMarkup(m->headerData(s, o, Qt::ToolTipRole).toString()))
                out << who + QStringLiteral(" header tool tip %1").arg(s);
    }
}

// Every place of every widget of the application that would render the
// markup as rich text.
QStringList MarkupRendered() {
    QStringList out;
    for (QWidget* w : QApplication::allWidgets()) {
        const QString who = QString::fromLatin1(w->metaObject()->className()) + u'/' + w->objectName();
        if (TipRendersMarkup(w->toolTip())) out << who + QStringLiteral(" tool tip");
        for (QAction* a : w->actions())
            if (TipRendersMarkup(a->toolTip())) out << who + QStringLiteral(" action tool tip");
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const bool rich = l->textFormat() == Qt::RichText ||
                              (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
            if (RendersMarkup(l->text(), rich)) out << who + QStringLiteral(" label");
        }
        if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                if (TipRendersMarkup(t->tabToolTip(i))) out << who + QStringLiteral(" tab tool tip");
        if (auto* v = qobject_cast<QAbstractItemView*>(w)) WalkModel(v->model(), {}, who, out);
        // Chart texts are always rich text.
        if (auto* cv = qobject_cast<QChartView*>(w)) {
            QChart* c = cv->chart();
            if (HoldsMarkup(c->title())) out << who + QStringLiteral(" chart title");
            for (QAbstractAxis* a : c->axes()) {
                if (HoldsMarkup(a->titleText())) out << who + QStringLiteral(" axis title");
                if (auto* cat = qobject_cast<QBarCategoryAxis*>(a))
                    for (const QString& s : cat->categories())
                        if (HoldsMarkup(s)) out << who + QStringLiteral(" axis category");
            }
            // A hidden legend still measures its labels as rich text.
            for (QLegendMarker* m : c->legend()->markers())
                if (HoldsMarkup(m->label())) out << who + QStringLiteral(" legend");
        }
    }
    return out;
}

// Frames of the log: more than the loader reads between two updates of its
// progress window.
constexpr int kFrames = 150;

// The standard log with the markup in every text it holds: element texts,
// values, titles, labels.
TLogSet MarkupLog() {
    const QString m = kMarkup.toHtmlEscaped();
    // Frames enough for the progress window of the load to be written; the
    // window names the file by its path, in the folder of a markup name (a
    // name in sign.txt cannot hold "=").
    const QString frames = QStringLiteral("tpchr_001.xml");
    TLogSet s;
    s.Files[QStringLiteral("root.xml")] = RootXml(QStringLiteral(
        "\t<KranName val=\"%1\">%1</KranName>\r\n\t<q_max val=\"25.0\">%1</q_max>\r\n").arg(m));
    s.Files[QStringLiteral("data.xml")] = Cp1251(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data>\r\n\t<TableList>\r\n"
        "\t\t<LLItable Title=\"%1\">\r\n\t\t\t<c_sum val=\"%1\">%1</c_sum>\r\n\t\t</LLItable>\r\n"
        "\t\t<LDtable Title=\"%1\" View=\"chart\" Xlabel=\"%1\" Ylabel=\"%1\">\r\n"
        "\t\t\t<C1 val=\"120\">%1</C1>\r\n\t\t\t<C2 val=\"340\" BGRcolor=\"FF0000\">%1 2</C2>\r\n"
        "\t\t</LDtable>\r\n"
        "\t\t<Stat Title=\"%1\" Columns=\"2\">\r\n"
        "\t\t\t<TitleRow><c>%1</c><c>%1</c></TitleRow>\r\n"
        "\t\t\t<Row><c>%1</c><c>%1</c></Row>\r\n"
        "\t\t</Stat>\r\n"
        "\t\t<Opt Title=\"%1\" Xlabel=\"%1\" Ylabel=\"%1\">\r\n\t\t\t<a val=\"%1\">%1</a>\r\n\t\t</Opt>\r\n"
        "\t</TableList>\r\n"
        "\t<DataFileList>\r\n"
        "\t\t<File fname=\"%2\" BeginDT=\"10.01.14 08:00:00\" EndDT=\"10.01.14 08:04:00\" DTformat=\"dd.MM.yy hh:mm:ss\">\r\n"
        "\t\t\t<Month Number=\"01\" Year=\"2014\" Days=\"10 \"/>\r\n\t\t</File>\r\n"
        "\t</DataFileList>\r\n"
        "</Data>\r\n").arg(m, frames.toHtmlEscaped()));
    s.Files[QStringLiteral("004-01.xml")] = Cp1251(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Pribor Mdf=\"%1\">\r\n"
        "\t<Title>%1</Title>\r\n\t<Description>%1</Description>\r\n"
        "\t<Parameters>\r\n"
        "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"-10\" max=\"125\">\r\n"
        "\t\t\t<Title ShortName=\"%1\" EI=\"%1\">%1</Title>\r\n\t\t</Param>\r\n"
        "\t\t<Param ID=\"2\" Type=\"Digital\">\r\n"
        "\t\t\t<Title>%1</Title>\r\n"
        "\t\t\t<BitList><Bit Position=\"0\">%1</Bit><Bit Position=\"1\">%1</Bit></BitList>\r\n"
        "\t\t</Param>\r\n"
        "\t</Parameters>\r\n</Pribor>\r\n").arg(m));
    QString frameText = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Frames>\r\n");
    const QDateTime first(QDate(2014, 1, 10), QTime(8, 0));
    for (int i = 0; i < kFrames; ++i)
        frameText += QStringLiteral("\t<Frame DT=\"%1\"><Par ID=\"1\">%2</Par><Par ID=\"2\">%3</Par></Frame>\r\n")
                         .arg(first.addSecs(i).toString(QStringLiteral("dd.MM.yy hh:mm:ss")))
                         .arg(12 + i % 3)
                         .arg(i % 2 ? QStringLiteral("10") : QStringLiteral("01"));
    s.Files[frames] = Cp1251(frameText + QStringLiteral("</Frames>\r\n"));
    return s;
}

class LogTextPlainTest : public TMainWindowTest {
protected:
    void SetUp() override {
        TMainWindowTest::SetUp();
        oldDir_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(logs_.path()));
    }
    void TearDown() override {
        TMainWindowTest::TearDown();
        QDir::setCurrent(oldDir_);
    }
    TfrmVadIdidev& Window() { return NewWindow(); }

    QString oldDir_;
};

TEST_F(LogTextPlainTest, NoWidgetRendersTheLogsMarkup) {
    TFifoWatch fifo(logs_.filePath(QStringLiteral("fifo")));
    ASSERT_TRUE(fifo.Made());
    const QString folder = logs_.filePath(kNameMarkup);
    const TLogSet log = MarkupLog();
    log.WriteFolder(folder);
    // A folder log takes its parameter description from the program's folder.
    QDir(prog_.Path()).mkpath(QStringLiteral("SYSTEMS"));
    QFile prib(prog_.File(QStringLiteral("SYSTEMS/004-01.xml")));
    ASSERT_TRUE(prib.open(QIODevice::WriteOnly));
    ASSERT_EQ(prib.write(log.Files[QStringLiteral("004-01.xml")]), log.Files[QStringLiteral("004-01.xml")].size());
    prib.close();
    const QString root = folder + QStringLiteral("/root.xml");

    QStringList rendered;
    // Every step says what rendered the markup; a step at whose end the
    // FIFO has been opened says so, which names what a widget list misses.
    int opened = 0;
    auto walk = [&](const char* where) {
        QApplication::processEvents();
        for (const QString& r : MarkupRendered()) rendered << QString::fromLatin1(where) + QStringLiteral(": ") + r;
        if (fifo.Opens() != opened) rendered << QString::fromLatin1(where) + QStringLiteral(": the FIFO was opened");
        opened = fifo.Opens();
    };

    TfrmVadIdidev& w = Window();
    w.show();
    w.OpenLog(root);
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join(u'|').toStdString();
    // The texts are there, as they are written.
    EXPECT_EQ(w.LLILabel()->text(), kMarkup);
    walk("open");

    // The data table loaded, walked while its progress window shows the
    // frame file being read.
    TfrmGridFilter* f = w.DataGridFilter();
    f->CmbLocalBDate()->SetDateTime(f->RangeBegin());
    f->CmbLocalEDate()->SetDateTime(f->RangeEnd());
    f->RbPeriod()->setChecked(true);
    bool progressWalked = false;
    LoadFrames(&w, w.Document(), f, w.pcGrids(), [&](TfrmPrcInd* p) {
        if (progressWalked) return;
        progressWalked = true;
        EXPECT_TRUE(p->LblFname()->text().contains(kNameMarkup)) << p->LblFname()->text().toStdString();
        walk("frame load");
    });
    EXPECT_TRUE(progressWalked);
    EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join(u'|').toStdString();
    EXPECT_EQ(f->Table().FrameCount(), kFrames);
    // «Дополнительно» shows the digital parameter of a frame's cell (row 1
    // is the day's heading), and then that parameter chosen in its list.
    f->SelectCell(3, 2);
    emit f->DataGrid()->clicked(f->DataGrid()->currentIndex());
    EXPECT_EQ(f->LblFlagTitle()->text(), kMarkup);
    walk("digital cell");
    f->SelectCell(2, 3);
    f->CmbSelectPrm()->setCurrentIndex(3);
    EXPECT_EQ(f->LblFlagTitle()->text(), kMarkup);
    walk("digital parameter chosen");
    f->CmbSelectPrm()->setCurrentIndex(0);
    EXPECT_TRUE(f->LblFlagTitle()->text().startsWith(kMarkup)) << "the analog cell's parameter";
    w.pcGrids()->setCurrentIndex(2);
    walk("tables");

    // The column search and the column setup of that column.
    bool searched = false, setUp = false;
    SetModalRunner([&](QDialog* d) {
        if (auto* s = qobject_cast<TfrmSearch*>(d)) {
            s->show();
            EXPECT_TRUE(s->LblTitle()->text().contains(kMarkup));
            walk("search");
            searched = true;
        } else if (qobject_cast<TfrmGridSetup*>(d)) {
            d->show();
            walk("column setup");
            setUp = true;
        }
        return int(QDialog::Rejected);
    });
    f->mnSearchClick();
    f->mnSetColsClick();
    EXPECT_TRUE(searched);
    EXPECT_TRUE(setUp);
    SetModalRunner({});

    // A dump of that name: the conversion window and the recent files.
    const QString dump = logs_.filePath(kNameMarkup + QStringLiteral(".qvb"));
    {
        TfrmConvProgress conv(dump, &w);
        conv.show();
        walk("conversion");
    }
    w.HistoryFiles()->AddFile(dump);
    walk("recent files");

    // The report wizard, which names the log's file.
    bool wizardWalked = false;
    SetModalRunner([&](QDialog* d) {
        if (auto* r = qobject_cast<TfrmChooseRPform*>(d)) {
            r->show();
            EXPECT_TRUE(r->lblNewDetails()->text().contains(QStringLiteral("root.xml")));
            walk("report wizard");
            wizardWalked = true;
        }
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(BuildReport(&w));
    EXPECT_TRUE(wizardWalked);
    SetModalRunner({});

    // A message box of the program's own (not the recording one) that names
    // the dump, walked while it waits.
    bool boxWalked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        EXPECT_TRUE(box->text().contains(kNameMarkup)) << box->text().toStdString();
        walk("message box");
        boxWalked = true;
        box->reject();
    });
    poll.start(10);
    SetMessageBoxes(nullptr);
    ShowErrorMessage(QStringLiteral("Ошибка чтения файла ") + dump, &w);
    SetMessageBoxes(&boxes_);
    EXPECT_TRUE(boxWalked);

    EXPECT_EQ(fifo.Finish(), 0) << "the FIFO named by the markup was opened";
    EXPECT_TRUE(rendered.isEmpty()) << rendered.join(u'\n').toStdString();
}

} // namespace

int main(int argc, char** argv) {
    EnsureApp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
