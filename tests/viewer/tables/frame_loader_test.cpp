// Loading frame files into the tables: the window, the value filters, the
// day separators and the trailing row, skipped files, cancel, and a log made
// by the converter host.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "frame_loader.h"
#include "frame_table.h"
#include "globals.h"
#include "log_document.h"
#include "settings_file.h"
#include "table_logs.h"
#include "program_folder.h"
#include "test_archives.h"

using namespace qvx;
using namespace qvx::test;

namespace {

class FrameLoadTest : public ProgramFolderTest {
protected:
    TLogDocument doc{settings, paths};

    void openArchive(const FileSet& files) {
        std::vector<ZipMember> list;
        for (const auto& [n, c] : files) list.push_back({n, c, true});
        const QString path = tmp.path() + "/log.qvd";
        ASSERT_TRUE(WriteFile(path, MakeZip(list)));
        const TLoadLogOutcome out = doc.LoadLog(path);
        ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
        ASSERT_TRUE(out.LongTermMessage.isEmpty()) << out.LongTermMessage.toStdString();
        ASSERT_TRUE(out.ParamMessage.isEmpty()) << out.ParamMessage.toStdString();
    }

    TLoadResult load(TFrameTable& table, const TTimeWindow& w, const TValueFilter& filter = {}) {
        TFrameLoader loader(doc, table);
        return loader.Run({w, filter});
    }
    static TTimeWindow all() { return {DT(1, 1, 2014, 0, 0), DT(31, 1, 2014, 0, 0)}; }

    // Column 1 of every row below the header, as stored.
    static QStringList times(const TFrameTable& t) {
        QStringList out;
        for (int r = 1; r < t.RowCount(); ++r) out << t.Cell(1, r);
        return out;
    }
};

TEST_F(FrameLoadTest, DataTableRowsSeparatorsAndNumbers) {
    openArchive(ThreeDayLog());
    TFrameTable t(kDataTable);
    int notified = 0;
    t.AddLoadedListener([&](const TFrameTable& table) { notified += table.FrameCount(); });
    const TLoadResult r = load(t, all());
    ASSERT_TRUE(r.Started);
    EXPECT_TRUE(r.Exception.isEmpty()) << r.Exception.toStdString();
    EXPECT_TRUE(r.Skipped.isEmpty());
    EXPECT_EQ(r.Seen, 7);
    EXPECT_EQ(r.Taken, 7);
    EXPECT_EQ(notified, 7);
    ASSERT_EQ(t.ColumnCount(), 5);
    EXPECT_EQ(t.Header(2), "UgStr");
    // Three days: a separator before the first frame of each; no trailing row.
    EXPECT_EQ(times(t), (QStringList{"10.01.2014 22:00:00", "10.01.2014 22:00:00", "10.01.2014 23:00:00",
                                     "10.01.2014 23:59:30", "11.01.2014 00:00:10", "11.01.2014 00:00:10",
                                     "11.01.2014 12:00:00", "12.01.2014 08:00:00", "12.01.2014 08:00:00",
                                     "12.01.2014 09:00:00"}));
    EXPECT_EQ(t.RowCount(), 11);
    EXPECT_FALSE(t.HasTrailingEmptyRow());
    const std::vector<int> separators{1, 5, 8};
    int number = 0;
    for (int row = 1; row < t.RowCount(); ++row) {
        const bool sep = std::find(separators.begin(), separators.end(), row) != separators.end();
        EXPECT_EQ(t.IsDaySeparator(row), sep) << row;
        if (sep) {
            EXPECT_EQ(t.Cell(0, row), "");
            EXPECT_EQ(t.Cell(2, row), "");    // the report tables rely on this
            EXPECT_EQ(t.DisplayText(1, row), t.Cell(1, row).left(10));
        } else {
            EXPECT_EQ(t.Cell(0, row), QString::number(++number));
            EXPECT_EQ(t.DisplayText(1, row), t.Cell(1, row).right(8));
        }
    }
    EXPECT_EQ(t.Row(2), (QStringList{"1", "10.01.2014 22:00:00", "5", "1", "101"}));
    // A frame without a value for a parameter keeps the slot's text of the
    // frame before (slots are not emptied between frames).
    EXPECT_EQ(t.Cell(4, 9), "10");
    double v = 0;
    EXPECT_TRUE(t.CellNumber(2, 6, v));
    EXPECT_DOUBLE_EQ(v, 9.99);
    EXPECT_EQ(t.WindowBegin(), all().Begin);
}

TEST_F(FrameLoadTest, OverloadTableHasNoSeparatorsAndWholeTimes) {
    openArchive(ThreeDayLog());
    TFrameTable t(kRstTable);
    load(t, all());
    EXPECT_EQ(times(t), (QStringList{"11.01.2014 05:00:00", "12.01.2014 06:00:00"}));
    EXPECT_EQ(t.DisplayText(1, 1), "11.01.2014 05:00:00");
}

TEST_F(FrameLoadTest, WindowsPickFilesAndFrames) {
    openArchive(ThreeDayLog());
    const QDateTime rb = doc.FileList(0).RangeBegin, re = doc.FileList(0).RangeEnd;
    struct Case {
        const char* name;
        TTimeWindow window;
        QStringList rows;
    };
    const TTimeWindow day10 = ComputeLoadWindow(TTimeMode::Calendar, {}, {}, DT(10, 1, 2014, 0, 0), rb, re);
    const TTimeWindow last2h = ComputeLoadWindow(TTimeMode::Last2h, {}, {}, {}, rb, re);
    const std::vector<Case> cases{
        // The day ends at 23:59:00: the frame at 23:59:30 stays out.
        {"day", day10, {"10.01.2014 22:00:00", "10.01.2014 22:00:00", "10.01.2014 23:00:00"}},
        {"last 2 hours", last2h, {"12.01.2014 08:00:00", "12.01.2014 08:00:00", "12.01.2014 09:00:00"}},
        {"period inside a file", {DT(11, 1, 2014, 6, 0), DT(11, 1, 2014, 13, 0)},
         {"11.01.2014 12:00:00", "11.01.2014 12:00:00"}},
        // No file meets it: the header and one empty row.
        {"no file", {DT(1, 2, 2014, 0, 0), DT(2, 2, 2014, 0, 0)}, {""}},
    };
    for (const Case& c : cases) {
        TFrameTable t(kDataTable);
        const TLoadResult r = load(t, c.window);
        EXPECT_EQ(times(t), c.rows) << c.name;
        if (c.rows == QStringList{""}) {
            EXPECT_EQ(t.RowCount(), 2);
            EXPECT_EQ(r.FilesRead, 0);
            EXPECT_EQ(t.Kind(1), TRowKind::Empty);
        }
    }
}

TEST_F(FrameLoadTest, ValueFilters) {
    openArchive(ThreeDayLog());
    const TPrmLimits& lim = doc.Params().Limits;
    struct Case {
        const char* name;
        TValueFilter filter;
        QStringList numbers;   // column 2 of the frame rows taken
    };
    // Analog bounds 10 and 20 on UgStr (cmbPrms entry 0); "---" passes.
    const TValueFilter analog = TValueFilter::FromControls(lim, true, 0, "10", "20", false, -1, "");
    // Mask 1X1 on Выходы (cmbFlags entry 0): "101", "111" pass, "10" passes
    // over its length, the empty value fails.
    const TValueFilter digital = TValueFilter::FromControls(lim, false, -1, "", "", true, 0, "1X1");
    // Empty bound fields read as 0: only 0 and texts that are not numbers.
    const TValueFilter zero = TValueFilter::FromControls(lim, true, 0, "", "", false, -1, "");
    // A filter that is on without a chosen parameter lets every frame pass.
    const TValueFilter unchosen = TValueFilter::FromControls(lim, true, -1, "1", "2", true, -1, "000");
    const std::vector<Case> cases{
        {"analog", analog, {"15", "---", "20"}},
        // Frame "20" has an empty Par 3 and keeps the "10" of the frame before.
        {"digital", digital, {"5", "9.99", "---", "20"}},
        {"zero bounds", zero, {"---"}},
        {"unchosen", unchosen, {"5", "15", "25", "9.99", "---", "20", "20.01"}},
    };
    for (const Case& c : cases) {
        TFrameTable t(kDataTable);
        load(t, all(), c.filter);
        QStringList got;
        for (int r = 1; r < t.RowCount(); ++r)
            if (t.IsFrameRow(r)) got << t.Cell(2, r);
        EXPECT_EQ(got, c.numbers) << c.name;
    }
}

TEST_F(FrameLoadTest, TamperedAndMissingFilesAreSkipped) {
    FileSet f = ThreeDayLog();
    f["tpchr_001.xml"].replace(f["tpchr_001.xml"].find("22:00:00"), 8, "22:00:01");  // after signing
    openArchive(f);
    TFrameTable t(kDataTable);
    std::vector<QString> reported;
    TFrameLoader loader(doc, t);
    loader.OnSkipped = [&](const QString& m) { reported.push_back(m); };
    const TLoadResult r = loader.Run({all(), {}});
    ASSERT_EQ(r.Skipped.size(), 1);
    EXPECT_EQ(r.Skipped[0], QString("Файл данных не считан : \n\rtpchr_001.xml"));
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(r.Taken, 4);   // the frames of the second file only
    EXPECT_EQ(t.Cell(1, 1), "11.01.2014 00:00:10");
}

// A frame file changed after signing is skipped, with the same message, in a
// folder as in an archive; the other files still load.
TEST_F(FrameLoadTest, AFileChangedAfterSigningIsSkippedInBothForms) {
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "archive");
        FileSet f = ThreeDayLog();
        f["tpchr_001.xml"].replace(f["tpchr_001.xml"].find("22:00:00"), 8, "22:00:01");  // after signing
        const QString dir = tmp.path() + (folder ? "/set" : "");
        if (folder) {
            WriteFiles(dir, f);
            WriteFiles(program + "/SYSTEMS", {{"004-01.xml", f.at("004-01.xml")}});
            ASSERT_TRUE(doc.LoadLog(dir + "/root.xml").IsOk());
        } else {
            openArchive(f);
        }
        TFrameTable t(kDataTable);
        const TLoadResult r = load(t, all());
        ASSERT_EQ(r.Skipped.size(), 1) << r.Skipped.join("|").toStdString();
        EXPECT_EQ(r.Skipped[0], QString("Файл данных не считан : \n\r") + (folder ? dir + "/" : QString()) +
                                    "tpchr_001.xml");
        EXPECT_EQ(r.Taken, 4);  // the frames of the second file only
        EXPECT_EQ(t.Cell(1, 1), "11.01.2014 00:00:10");
    }
}

TEST_F(FrameLoadTest, BrokenFramesEndTheLoadKeepingRows) {
    FileSet f = ThreeDayLog();
    // An ID beyond the columns and a negative one are ignored; then the XML breaks.
    f["tpchr_002.xml"] = FramesXml({{"11.01.14 00:00:10", {"1", "2", "000"}}}) ;
    f["tpchr_002.xml"].insert(f["tpchr_002.xml"].find("</Frame>"),
                              "<Par ID=\"4\">x</Par><Par ID=\"99999999999\">y</Par><Par ID=\"-1\">z</Par>");
    f["tpchr_002.xml"].insert(f["tpchr_002.xml"].find("</Data>"), "<Frame DT=\"11.01.14 01:00:00\"><Par ID=\"1\">5</Par></Oops>");
    Resign(f);
    openArchive(f);
    TFrameTable t(kDataTable);
    const TLoadResult r = load(t, all());
    EXPECT_FALSE(r.Exception.isEmpty());
    EXPECT_EQ(r.Taken, 4);
    EXPECT_EQ(t.Row(t.RowCount() - 1), (QStringList{"4", "11.01.2014 00:00:10", "1", "2", "000"}));
    EXPECT_FALSE(t.HasTrailingEmptyRow());
}

TEST_F(FrameLoadTest, PreconditionsNameTheMissingDocument) {
    TFrameTable t(kDataTable);
    const TLoadResult r = load(t, all());
    EXPECT_FALSE(r.Started);
    EXPECT_EQ(r.Message, QString("Ошибка чтения файла долговременной информации.\n\rСчитывание оперативных данных невозможно!"));
    FileSet f = ThreeDayLog();
    f.erase("004-01.xml");
    std::vector<ZipMember> list;
    for (const auto& [n, c] : f) list.push_back({n, c, true});
    WriteFile(tmp.path() + "/np.qvd", MakeZip(list));
    ASSERT_TRUE(doc.LoadLog(tmp.path() + "/np.qvd").IsOk());
    const TLoadResult r2 = load(t, all());
    EXPECT_FALSE(r2.Started);
    EXPECT_EQ(r2.Message, QString("Ошибка чтения файла описания прибора.\n\rСчитывание оперативных данных невозможно!"));
}

// 3 files of 200 frames; cancel asked at frame 250: frames up to 300 are
// seen, the third file is never opened.
TEST_F(FrameLoadTest, CancelStopsAtTheNextHundredAndOpensNoFurtherFile) {
    FileSet f = ThreeDayLog();
    std::string list;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "big_" + std::to_string(i) + ".xml";
        f[name] = FrameFile(200, i * 200, 20);
        list += FileEntry(name, "20.01.14 00:00:00", "21.01.14 00:00:00", "20");
    }
    std::string& data = f["data.xml"];
    const auto a = data.find("\t<DataFileList>\r\n") + 17;
    data = data.substr(0, a) + list + data.substr(data.find("\t</DataFileList>"));
    Resign(f);
    openArchive(f);
    TFrameTable t(kDataTable);
    TFrameLoader loader(doc, t);
    QStringList files;
    std::vector<int> ticks;
    loader.OnFile = [&](const QString& n) { files << n; };
    loader.OnTick = [&](const QDateTime&, int seen, int) {
        ticks.push_back(seen);
        return seen >= 250;
    };
    const TLoadResult r = loader.Run({{DT(19, 1, 2014, 0, 0), DT(22, 1, 2014, 0, 0)}, {}});
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(ticks, (std::vector<int>{100, 200, 300}));
    EXPECT_EQ(r.Taken, 300);
    EXPECT_EQ(t.FrameCount(), 300);
    EXPECT_EQ(files, (QStringList{"big_0.xml", "big_1.xml"}));
}

TEST_F(FrameLoadTest, FolderModeReadsBesideTheRootFile) {
    const QString dir = tmp.path() + "/set";
    const FileSet files = ThreeDayLog();
    WriteFiles(dir, files);
    // A folder takes its parameter description from the program's SYSTEMS folder.
    WriteFiles(program + "/SYSTEMS", {{"004-01.xml", files.at("004-01.xml")}});
    ASSERT_TRUE(doc.LoadLog(dir + "/root.xml").IsOk());
    QFile::remove(dir + "/tp_001.xml");
    TFrameTable d(kDataTable), o(kRstTable);
    const TLoadResult rd = load(d, all());
    EXPECT_EQ(rd.Taken, 7) << rd.Message.toStdString() << rd.Skipped.join("|").toStdString();
    const TLoadResult r = load(o, all());
    ASSERT_EQ(r.Skipped.size(), 1);
    EXPECT_TRUE(r.Skipped[0].endsWith("/tp_001.xml"));
    EXPECT_EQ(o.RowCount(), 2);
}

// A log converted by the host from a generated dump: every frame of the
// range is loaded, each day opened by one separator.
TEST_F(FrameLoadTest, ArchiveOfTheConverterHost) {
    const QString host = HostProgram();
    if (host.isEmpty()) GTEST_SKIP() << "qvbconv not built";
    const QString dump = tmp.path() + "/crane.qvb", qvd = tmp.path() + "/crane.qvd";
    QProcess sample;
    sample.start(qEnvironmentVariable("QVX_BIN_DIR") + "/qvbsample", {"004-02", dump, "1234", "56"});
    ASSERT_TRUE(sample.waitForFinished(60000));
    ASSERT_EQ(sample.exitCode(), 0);
    QProcess conv;
    conv.start(host, {dump, "-o", qvd, "--kits", KitsDir()});
    ASSERT_TRUE(conv.waitForFinished(120000));
    ASSERT_EQ(conv.exitCode(), 0) << conv.readAllStandardError().toStdString();
    ASSERT_TRUE(doc.LoadLog(qvd).IsOk());
    for (int tag : {kDataTable, kRstTable}) {
        const TFileList& list = doc.FileList(tag);
        TFrameTable t(tag);
        const TLoadResult r = load(t, {list.RangeBegin, list.RangeEnd});
        EXPECT_TRUE(r.Skipped.isEmpty());
        EXPECT_EQ(r.Taken, tag == kDataTable ? 1234 : 56);
        QSet<QDate> days;
        int separators = 0;
        for (int row = 1; row < t.RowCount(); ++row) {
            if (t.IsDaySeparator(row)) ++separators;
            if (t.IsFrameRow(row)) days.insert(t.RowTime(row).date());
        }
        EXPECT_EQ(separators, tag == kDataTable ? int(days.size()) : 0);
        EXPECT_EQ(t.FrameNumber(t.RowCount() - 1), r.Taken);
    }
}

} // namespace
