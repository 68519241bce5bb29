// Opening a log: archive and folder mode, the signature list, the root
// digest, the information rows, the parameter description and the
// long-term document, and the frame files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include "errors.h"
#include "globals.h"
#include "log_document.h"
#include "settings_file.h"
#include "stitch_sax.h"
#include "sign_digest.h"
#include "program_folder.h"
#include "test_archives.h"

using namespace qvx;
using namespace qvx::test;

namespace {

// Builds on ProgramFolderTest, whose tmp folder, settings, paths, program folder and archive()
// helper every test below uses; the program folder's SYSTEMS subfolder is where the viewer looks
// for installed parameter descriptions.
class LogTest : public ProgramFolderTest {
protected:
    // Writes files into a folder and returns the root file's path.
    QString folder(const FileSet& files, const QString& name = "set") {
        // The subfolder name lets one test write a second copy of a log beside the first: for
        // example "set2" in FolderModeReadsTheFirstLineOfSignOnly, where the first folder holds a
        // broken sign.txt.
        const QString dir = tmp.path() + "/" + name;
        WriteFiles(dir, files);
        // Folder mode is entered by handing LoadLog the path of the root file, not the folder
        // itself; LogFolders covers the folder form through FolderRootFile.
        return dir + "/root.xml";
    }
    TLoadLogOutcome load(TLogDocument& doc, const QString& path) { return doc.LoadLog(path); }
};

// Flattens rows to "Caption=Value" strings so a whole list of information or device rows compares
// in one EXPECT_EQ, and a mismatch prints readable text.
std::vector<std::string> captions(const QList<TInfoRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.Caption.toStdString() + "=" + r.Value.toStdString());
    return out;
}

// Replaces only the first occurrence. The ASSERT_NE returns from this helper alone: the calling
// test records the failure but keeps running with the string unchanged.
void replace(std::string& s, const std::string& from, const std::string& to) {
    const auto at = s.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s.replace(at, from.size(), to);
}

} // namespace

// Reads every part of the sample log from an archive: information rows, parameter description,
// long-term document, both frame file lists, the frame files and a report page.
TEST_F(LogTest, ArchiveLoadsEveryPart) {
    TLogDocument doc(settings, paths);
    // archive() packs the FileSet into an archive file and returns its path, which the document
    // then reports as ArchivePath.
    const QString path = archive(SampleLog());
    const TLoadLogOutcome out = doc.LoadLog(path);
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    EXPECT_TRUE(out.ParamMessage.isEmpty()) << out.ParamMessage.toStdString();
    EXPECT_TRUE(out.LongTermMessage.isEmpty()) << out.LongTermMessage.toStdString();
    EXPECT_TRUE(doc.ArchiveMode());
    EXPECT_EQ(doc.ArchivePath(), path);

    // Children with a non-empty val, in order, then the two time rows.
    EXPECT_EQ(captions(doc.InfoRows()),
              (std::vector<std::string>{"Наименование крана=КС-55713-1К", "Максимальная грузоподъёмность, т=25.0",
                                        "Дата и время считывания=28.03.2014 04:36:12", "Номер прибора=12345",
                                        "Начальное время=10.01.2014 00:00:00", "Конечное время=10.01.2014 00:04:00"}));
    EXPECT_EQ(doc.ReportLayoutName(), "std_report.xml");

    // Columns 0 and 1 are the fixed number and date/time columns; each Param then goes to column
    // ID + 1, so the Param of ID 1 lands in column 2.
    const TParamTable& p = doc.Params();
    ASSERT_EQ(p.ColumnCount(), 5);
    EXPECT_EQ(p.DeviceTitle.toStdString(), "ОНК-160С");
    EXPECT_EQ(captions(p.DeviceRows), (std::vector<std::string>{"Наименование=ОНК-160С", "Тип РП=004-01"}));
    EXPECT_EQ(p.Description.toStdString(), "Прибор безопасности крана ОНК-160С");
    EXPECT_EQ(p.Columns[0].Header.toStdString(), "№");
    EXPECT_EQ(p.Columns[0].Width, 40);
    EXPECT_EQ(p.Columns[1].Header.toStdString(), "Дата / время");
    EXPECT_EQ(p.Columns[1].Width, 120);
    EXPECT_EQ(p.Columns[2].Header, "UgStr");
    EXPECT_EQ(p.Columns[2].Width, 60);
    EXPECT_EQ(p.Columns[2].Hint.toStdString(), "Угол подъема стрелы, град");
    EXPECT_EQ(p.Columns[4].Header.toStdString(), "Выходы");
    // The digital column has no fixed width and takes its width from its header.
    EXPECT_TRUE(p.Columns[4].WidthFromHeader);
    // Bits listed from the last to the first.
    EXPECT_EQ(p.Columns[4].Hint.toStdString(), "[2]\"потолок\"\r\n[1]вых. 2\r\n[0]вых. 1\r\n");

    // NodeIndex is the Param's position among the description's Param elements, counting from 0;
    // ParamColumnsAddressedById shows a later node taking index 7.
    const TPrmLimit& a1 = p.Limits[2];
    EXPECT_EQ(a1.Kind, kColumnAnalog);
    EXPECT_EQ(a1.ParamId, 1);
    EXPECT_EQ(a1.NodeIndex, 0);
    EXPECT_FALSE(a1.IsCalc);
    EXPECT_DOUBLE_EQ(a1.MinValue, -10);
    EXPECT_DOUBLE_EQ(a1.MaxValue, 125);
    EXPECT_TRUE(a1.NoWorkMin);
    EXPECT_TRUE(a1.NoWorkMax);
    // The Param of ID 2 holds its maximum as "63,5"; under the C locale that fails to parse, so
    // NoMax is set, while the work maximum written with a point still reads as 60.5.
    const TPrmLimit& a2 = p.Limits[3];
    EXPECT_TRUE(a2.IsCalc);                 // Kind " calc " trimmed, any case
    EXPECT_TRUE(a2.NoMax);                  // "63,5" under a point locale
    EXPECT_DOUBLE_EQ(a2.WorkMax, 60.5);
    // ComboIndex is the column's place within its own list: LStr is the second analog entry (1),
    // Выходы the first digital entry (0).
    EXPECT_EQ(a2.ComboIndex, 1);
    EXPECT_EQ(p.Limits[4].Kind, kColumnDigital);
    EXPECT_EQ(p.Limits[4].ComboIndex, 0);
    EXPECT_EQ(p.Limits[0].Kind, kColumnNone);
    // Analog entries combine title, short name and unit; the select list starts with "Авто" and
    // then holds one caption per column from the date column on, Выходы keeping its trailing
    // blank.
    EXPECT_EQ(p.AnalogEntries, (QStringList{QString::fromUtf8("Угол подъема стрелы UgStr, град"),
                                            QString::fromUtf8("Длина стрелы LStr, м")}));
    EXPECT_EQ(p.DigitalEntries, QStringList{QString::fromUtf8("Выходы")});
    EXPECT_EQ(p.SelectEntries,
              (QStringList{QString::fromUtf8("Авто"), QString::fromUtf8("Дата / время"),
                           QString::fromUtf8("Угол подъема стрелы UgStr"), QString::fromUtf8("Длина стрелы LStr"),
                           QString::fromUtf8("Выходы ")}));

    // The long-term document is data.xml; its three sample tables come in document order as a
    // chart, a grid and a two-column table.
    const TLongTermData& lt = doc.LongTerm();
    EXPECT_EQ(lt.LLITitle.toStdString(), "Долговрем. информ.");
    EXPECT_EQ(captions(lt.LLIRows),
              (std::vector<std::string>{"Общее количество рабочих циклов=2247", "Моточасы=1234.5"}));
    ASSERT_EQ(lt.Tables.size(), 3);
    const TLongTermTable& chart = lt.Tables[0];
    EXPECT_EQ(chart.Name, "LDtable");
    EXPECT_EQ(chart.View, TTableView::Chart);
    // The caption keeps its trailing blanks exactly as written, so the comparison includes them.
    EXPECT_EQ(chart.Caption().toStdString(), "Распределение рабочих циклов   ");
    EXPECT_EQ(chart.Xlabel.toStdString(), "степень нагрузки, %");
    ASSERT_EQ(chart.Bars.size(), 2);
    EXPECT_EQ(chart.Bars[1].Label, ">125%");
    EXPECT_DOUBLE_EQ(chart.Bars[1].Value, 3);
    const TLongTermTable& grid = lt.Tables[1];
    EXPECT_EQ(grid.View, TTableView::Grid);
    EXPECT_EQ(grid.Columns, 4);
    EXPECT_EQ(grid.Header.size(), 4);
    ASSERT_EQ(grid.Rows.size(), 2);
    EXPECT_EQ(grid.Rows[1], (QStringList{"02.02.2014", "P2", "8", ""}));
    const TLongTermTable& two = lt.Tables[2];
    EXPECT_EQ(two.View, TTableView::TwoColumn);
    EXPECT_EQ(two.Header, (QStringList{QString::fromUtf8("Параметр"), QString::fromUtf8("Значение")}));
    EXPECT_EQ(two.Rows, (QList<QStringList>{{QString::fromUtf8("Первый"), "1"}}));

    // List 0 is the data frame files, list 1 the RstFileList files; each entry carries the months
    // and days its frames cover, the list its overall time range.
    const TFileList& data = doc.FileList(0);
    ASSERT_EQ(data.Files.size(), 2);
    EXPECT_EQ(FormatDateTime(data.RangeBegin), "10.01.2014 00:00:00");
    EXPECT_EQ(FormatDateTime(data.RangeEnd), "10.01.2014 00:04:00");
    EXPECT_EQ(data.Files[0].Months.size(), 1);
    EXPECT_EQ(data.Files[0].Months[0].Year, 2014);
    EXPECT_EQ(data.Files[0].Months[0].Number, 1);
    EXPECT_EQ(data.Files[0].Months[0].Days, QList<int>{10});
    const TFileList& rst = doc.FileList(1);
    EXPECT_EQ(FormatDateTime(rst.RangeBegin), "11.01.2014 05:00:00");
    EXPECT_EQ(rst.Files[0].Months[0].Days, (QList<int>{11, 12}));

    // Every listed frame file passes its digest and parses.
    int frames = 0;
    // Only the element-start callback does anything: it counts Frame elements across both data
    // files, which together hold five frames.
    TStitchSAX sax([&](std::string_view n, const TAttributes&) { frames += n == "Frame"; }, [](std::string_view) {},
                   [](std::string_view) {}, [](std::string_view) {});
    for (const TFileEntry& f : data.Files) {
        const TFrameFileRead r = doc.ReadFrameFile(f);
        ASSERT_TRUE(r.Ok) << r.Message.toStdString();
        // One parser instance is fed each file's bytes in turn, so the count is a total over the
        // list.
        sax.Parse(std::string_view(r.Bytes.constData(), std::size_t(r.Bytes.size())));
    }
    EXPECT_EQ(frames, 5);
    // Report pages are found by exact member name: the upper-case spelling returns an empty page.
    EXPECT_EQ(doc.ReadReportPage("std_report.xml"), QByteArray("<report/>"));
    EXPECT_TRUE(doc.ReadReportPage("STD_REPORT.xml").isEmpty());
}

// The same FileSet zipped by Python's zipfile module and by the Info-ZIP zip tool must load
// identically; the test is skipped where either tool cannot be run.
TEST_F(LogTest, ArchivesOfPythonAndInfoZipLoadAlike) {
    const FileSet files = SampleLog();
    const QString py = tmp.path() + "/py.qvd";
    if (!ZipWithPython(py, files, true, false)) GTEST_SKIP() << "python3 zipfile not usable";
    // Info-ZIP packs from files on disk, so the set is first written into the "iz" folder and
    // zipped by name list.
    WriteFiles(tmp.path() + "/iz", files);
    std::vector<std::string> names;
    for (const auto& [n, c] : files) names.push_back(n);
    const QString iz = tmp.path() + "/iz.qvd";
    if (!ZipWithInfoZip(iz, tmp.path() + "/iz", names, false)) GTEST_SKIP() << "zip not usable";
    // Each archive gets a fresh document, so nothing read from the first can satisfy the second.
    for (const QString& path : {py, iz}) {
        TLogDocument doc(settings, paths);
        const TLoadLogOutcome out = doc.LoadLog(path);
        ASSERT_TRUE(out.IsOk()) << path.toStdString() << ": " << out.Message.toStdString();
        EXPECT_EQ(doc.Params().ColumnCount(), 5);
        EXPECT_EQ(doc.LongTerm().DataFiles.Files.size(), 2);
    }
}

// One document is loaded twice: first with SYSTEMS lacking 004-01.xml, so a parameter message
// appears although the file lies beside root.xml; then after copying it into SYSTEMS, when the
// message disappears.
TEST_F(LogTest, FolderModeReadsTheSameLog) {
    // The parameter description comes from the SYSTEMS folder, never from
    // beside the log.
    const FileSet files = SampleLog();
    TLogDocument doc(settings, paths);
    TLoadLogOutcome out = doc.LoadLog(folder(files));
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    EXPECT_FALSE(out.ParamMessage.isEmpty());
    WriteFile(program + "/SYSTEMS/004-01.xml", files.at("004-01.xml"));
    out = doc.LoadLog(folder(files));
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    EXPECT_FALSE(doc.ArchiveMode());
    EXPECT_TRUE(out.ParamMessage.isEmpty()) << out.ParamMessage.toStdString();
    EXPECT_EQ(doc.InfoRows().size(), 6);
    EXPECT_EQ(doc.LongTerm().Tables.size(), 3);
    const TFrameFileRead r = doc.ReadFrameFile(doc.FileList(1).Files[0]);
    EXPECT_TRUE(r.Ok);
    // In folder mode a frame file is named by its full path rather than its member name.
    EXPECT_EQ(r.DisplayName, tmp.path() + "/set/tp_001.xml");
    EXPECT_TRUE(doc.ReadReportPage("std_report.xml").isEmpty());  // pages come from the archive only
}

// One way to spoil the sample log: change edits the FileSet before it is archived, and result is
// the outcome LoadLog must give.
struct OpenFailure {
    const char* label;
    std::function<void(FileSet&)> change;
    TLoadLogResult result;
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.label; }


// Joins the LogTest fixture with the OpenFailure parameter so each case runs with its own
// temporary program folder.
class LogOpenFailures : public LogTest, public testing::WithParamInterface<OpenFailure> {};

// Every failing case must close the window and leave the document empty: no active root document,
// no information rows, no parameters.
TEST_P(LogOpenFailures, MessageAndNoDocument) {
    FileSet files = SampleLog();
    GetParam().change(files);
    TLogDocument doc(settings, paths);
    // The archive is built after the change, so sign.txt still holds the digests of the untouched
    // files unless the change re-signs.
    const QString path = archive(files);
    const TLoadLogOutcome out = doc.LoadLog(path);
    EXPECT_EQ(out.Result, GetParam().result);
    EXPECT_TRUE(out.ClosesWindow());
    if (out.Result == TLoadLogResult::NoSignature) {
        EXPECT_EQ(out.Message.toStdString(), "Ошибка чтения цифровой подписи sign.txt");
    }
    if (out.Result == TLoadLogResult::BadRoot) {
        // The path follows "\n\r" in that order, the line-break form all of these messages use.
        EXPECT_EQ(out.Message, QString::fromUtf8("Ошибка чтения файла\n\r") + path);
    }
    EXPECT_FALSE(doc.RootXml().Active());
    EXPECT_TRUE(doc.InfoRows().isEmpty());
    EXPECT_TRUE(doc.Params().IsEmpty());
}

// Instance names are the labels, so a failing case shows, for example,
// EveryKit...Cases/RootChanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogOpenFailures,
    testing::Values(
        OpenFailure{"NoSignFile", [](FileSet& f) { f.erase("sign.txt"); }, TLoadLogResult::NoSignature},
        OpenFailure{"EmptySignFile", [](FileSet& f) { f["sign.txt"] = ""; }, TLoadLogResult::NoSignature},
        OpenFailure{"SignFileInAFolder",
                    [](FileSet& f) {
                        // A sign.txt placed only in subfolder "x/" is not taken for the signature,
                        // so the open fails as if none existed.
                        f["x/sign.txt"] = f["sign.txt"];
                        f.erase("sign.txt");
                    },
                    TLoadLogResult::NoSignature},
        OpenFailure{"LaterSignWins", [](FileSet& f) { f["SIGN.TXT"] = f["sign.txt"]; f["sign.txt"] = "A"; },
                    TLoadLogResult::NoSignature},
        OpenFailure{"RootChanged", [](FileSet& f) { f["root.xml"] += " "; }, TLoadLogResult::BadRoot},
        OpenFailure{"RootMissing", [](FileSet& f) { f.erase("root.xml"); }, TLoadLogResult::BadRoot},
        OpenFailure{"RootDigestLowerCase",
                    [](FileSet& f) {
                        // The digest is computed the way the signer computes it, over normalised
                        // line ends with the default salt, then written in lower case; the open
                        // still fails, so the digest text must match exactly.
                        const std::string d = MemberDigest(NormaliseLines(f["root.xml"]), kDefaultSignSalt);
                        QString lower = QString::fromStdString(d).toLower();
                        // The rebuilt signature lists root.xml alone.
                        f["sign.txt"] = SignLettersFromPlain("root.xml=" + lower.toStdString() + "\r\n");
                    },
                    TLoadLogResult::BadRoot},
        OpenFailure{"RootNotWellFormed",
                    [](FileSet& f) {
                        // The bare ampersand makes root.xml not well-formed; re-signing keeps its
                        // digest correct, so the failure comes from parsing alone.
                        f["root.xml"] = "<Device><KranName val=\"A & B\">x</KranName></Device>";
                        Resign(f);
                    },
                    TLoadLogResult::BadRoot}),
    [](const auto& info) { return std::string(info.param.label); });

// A missing path and a folder path both give NoFile, and the message names the path given.
TEST_F(LogTest, NoFileAndArchiveErrors) {
    TLogDocument doc(settings, paths);
    const QString missing = tmp.path() + "/missing.qvd";
    TLoadLogOutcome out = doc.LoadLog(missing);
    EXPECT_EQ(out.Result, TLoadLogResult::NoFile);
    EXPECT_EQ(out.Message, QString::fromUtf8("Ошибка чтения файла ") + missing);
    EXPECT_TRUE(out.ClosesWindow());
    out = doc.LoadLog(tmp.path());  // a folder is no file
    EXPECT_EQ(out.Result, TLoadLogResult::NoFile);

    // sign.txt failing its CRC: the archive error, not an empty signature.
    FileSet files = SampleLog();
    std::vector<ZipMember> list;
    // The last field overrides the stored CRC of sign.txt with 1, so extracting it fails its CRC
    // check while every other member is stored normally.
    for (const auto& [n, c] : files) list.push_back({n, c, true, 0, n == "sign.txt" ? std::optional<std::uint32_t>(1) : std::nullopt});
    WriteFile(tmp.path() + "/crc.qvd", MakeZip(list));
    out = doc.LoadLog(tmp.path() + "/crc.qvd");
    EXPECT_EQ(out.Result, TLoadLogResult::ArchiveError);
    EXPECT_EQ(out.Message, "CRC Error in \"sign.txt\".");
    // Unlike the signature and root failures, an archive error leaves the window open.
    EXPECT_FALSE(out.ClosesWindow());
}

TEST_F(LogTest, SignatureLookupRules) {
    FileSet files = SampleLog();
    // Member named in capitals, list entries in other case, root stored with LF only.
    std::string root = files["root.xml"];
    // Turns every CRLF in root.xml into LF, then re-signs so the list holds the digest of that
    // text.
    for (std::size_t at; (at = root.find("\r\n")) != std::string::npos;) root.replace(at, 2, "\n");
    files["root.xml"] = root;
    Resign(files);
    files["SIGN.TXT"] = files["sign.txt"];
    files.erase("sign.txt");
    std::vector<ZipMember> list;
    // Only the archive member is renamed to capitals; the signature list still spells root.xml in
    // lower case, and SIGN.TXT is stored in capitals too, yet the log opens.
    for (const auto& [n, c] : files) list.push_back({n == "root.xml" ? "ROOT.XML" : n, c, true});
    WriteFile(tmp.path() + "/caps.qvd", MakeZip(list));
    TLogDocument doc(settings, paths);
    const TLoadLogOutcome out = doc.LoadLog(tmp.path() + "/caps.qvd");
    EXPECT_TRUE(out.IsOk()) << out.Message.toStdString();
}

// In folder mode only the first line of sign.txt is used: splitting the letters after 20
// characters loses the rest of the list and the open fails, while a trailing CRLF after the full
// letters does no harm.
TEST_F(LogTest, FolderModeReadsTheFirstLineOfSignOnly) {
    FileSet files = SampleLog();
    std::string letters = files["sign.txt"];
    files["sign.txt"] = letters.substr(0, 20) + "\r\n" + letters.substr(20);
    TLogDocument doc(settings, paths);
    const TLoadLogOutcome out = doc.LoadLog(folder(files));
    EXPECT_NE(out.Result, TLoadLogResult::Ok);  // the list lost its second part
    files["sign.txt"] = letters + "\r\n";
    // A second folder name keeps this copy apart from the broken one written above.
    EXPECT_TRUE(doc.LoadLog(folder(files, "set2")).IsOk());
}

TEST_F(LogTest, InformationRowsWithoutOperatingTime) {
    FileSet files = SampleLog();
    std::string root = files["root.xml"];
    const auto at = root.find("\t<devOpTime");
    // Erases from the tab before devOpTime through the CRLF that ends its line: find returns the
    // CR, and +2 steps past "\r\n".
    root.erase(at, root.find("\r\n", at) + 2 - at);
    files["root.xml"] = root;
    Resign(files);
    TLogDocument doc(settings, paths);
    ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
    const auto rows = captions(doc.InfoRows());
    ASSERT_GE(rows.size(), 2u);
    // The two time rows are always the last two information rows; without devOpTime both show the
    // zero date-time, 30.12.1899 00:00:00.
    EXPECT_EQ(rows[rows.size() - 2], "Начальное время=30.12.1899 00:00:00");
    EXPECT_EQ(rows.back(), "Конечное время=30.12.1899 00:00:00");
}

// In an archive the description member is used when present; with it erased the reader looks in
// SYSTEMS and, finding nothing, names that path in the message.
TEST_F(LogTest, ParameterDescriptionFromTheSystemsFolderOnly) {
    FileSet files = SampleLog();
    const std::string descr = files["004-01.xml"];
    files.erase("004-01.xml");
    Resign(files);
    TLogDocument doc(settings, paths);
    TLoadLogOutcome out = doc.LoadLog(archive(files));
    ASSERT_TRUE(out.IsOk());
    EXPECT_EQ(out.ParamMessage, QString::fromUtf8("Ошибка чтения файла описания прибора\n\r") + program +
                                    "/SYSTEMS/004-01.xml");
    EXPECT_TRUE(doc.Params().IsEmpty());

    // Once the description is installed in SYSTEMS the same archive loads all five columns.
    WriteFile(program + "/SYSTEMS/004-01.xml", descr);
    out = doc.LoadLog(archive(files));
    EXPECT_TRUE(out.ParamMessage.isEmpty());
    EXPECT_EQ(doc.Params().ColumnCount(), 5);

    // Never a file beside the log, nor outside the folder, whatever fname says.
    WriteFile(tmp.path() + "/evil.xml", descr);
    std::string root = files["root.xml"];
    // Points fname two folders up at a copy of the description; it is refused in archive mode and
    // in folder mode alike, and the table stays empty.
    replace(root, "fname=\"004-01.xml\"", "fname=\"../../evil.xml\"");
    files["root.xml"] = root;
    Resign(files);
    out = doc.LoadLog(archive(files));
    EXPECT_FALSE(out.ParamMessage.isEmpty());
    EXPECT_TRUE(doc.Params().IsEmpty());
    EXPECT_TRUE(doc.LoadLog(folder(files)).ParamMessage.size() > 0);
}

// Adds six Params with odd IDs and types to the three of the sample to show how IDs map to columns
// and which Params are skipped.
TEST_F(LogTest, ParamColumnsAddressedById) {
    FileSet files = SampleLog();
    std::string d = files["004-01.xml"];
    const std::string extra =
        "\t\t<Param ID=\"0\" Type=\"Analog\"><Title ShortName=\"Zero\" EI=\"\">Zero</Title></Param>\r\n"
        "\t\t<Param ID=\"x\" Type=\"Analog\"><Title ShortName=\"NaN\" EI=\"\">NaN</Title></Param>\r\n"
        "\t\t<Param ID=\"-5\" Type=\"Digital\"><Title>Neg</Title></Param>\r\n"
        "\t\t<Param ID=\"99\" Type=\"Analog\"><Title ShortName=\"Far\" EI=\"\">Far</Title></Param>\r\n"
        "\t\t<Param ID=\"2\" Type=\"analog\"><Title ShortName=\"Again\" EI=\"т\">Again</Title></Param>\r\n"
        "\t\t<Param ID=\"4\" Type=\"Other\"><Title>Other</Title></Param>\r\n";
    // The extra Params go in just before the closing Parameters tag, converted with Cp1251 so the
    // Cyrillic unit is stored in that encoding.
    replace(d, "\t</Parameters>", Cp1251(extra) + "\t</Parameters>");
    files["004-01.xml"] = d;
    Resign(files);
    TLogDocument doc(settings, paths);
    ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
    const TParamTable& p = doc.Params();
    // The column count is 2 plus the number of Param elements, 9; IDs 0, "x", -5 and 99 (which
    // would need column 100) are skipped, which makes four, and slots no kept Param fills stay
    // blank.
    ASSERT_EQ(p.ColumnCount(), 3 + 6 + 2);
    EXPECT_EQ(p.Columns[1].Header.toStdString(), "Дата / время");  // ID 0 and "x" never take column 1
    EXPECT_EQ(p.Limits[1].Kind, kColumnNone);
    EXPECT_EQ(p.SkippedParams, 4);
    EXPECT_EQ(p.Columns[3].Header, "Again");  // the later Param of ID 2 wins
    // The replacing Param of ID 2 is the eighth Param node: the three of the sample then Zero,
    // NaN, Neg, Far at 3 to 6, Again at 7.
    EXPECT_EQ(p.Limits[3].NodeIndex, 7);
    EXPECT_FALSE(p.Limits[3].IsCalc);
    EXPECT_EQ(p.Limits[5].Kind, kColumnNone);  // Type Other: no column
    EXPECT_EQ(p.Columns[5].Header, "");
    EXPECT_EQ(p.SelectEntries.size(), p.ColumnCount());
}

// The Russian locale reads "63,5" as 63.5. The default is put back to C before any assertion, so a
// failing ASSERT cannot leave the comma locale set for later tests.
TEST_F(LogTest, LimitsWithACommaUnderACommaLocale) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TLogDocument doc(settings, paths);
    const bool ok = doc.LoadLog(archive(SampleLog())).IsOk();
    QLocale::setDefault(QLocale::c());
    ASSERT_TRUE(ok);
    EXPECT_FALSE(doc.Params().Limits[3].NoMax);
    EXPECT_DOUBLE_EQ(doc.Params().Limits[3].MaxValue, 63.5);
    EXPECT_DOUBLE_EQ(doc.Params().Limits[3].WorkMax, 60.5);
}

// Declares utf-8 in the prolog; the column hint is built as "title, unit".
TEST_F(LogTest, Utf8ParameterDescription) {
    FileSet files = SampleLog();
    files["004-01.xml"] =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Pribor Mdf=\"011-01\"><Title>МРДА</Title><Description/>"
        "<Parameters><Param ID=\"1\" Type=\"Analog\"><Title ShortName=\"Д\" EI=\"бар\">Давление</Title></Param>"
        "</Parameters></Pribor>\r\n";
    Resign(files);
    TLogDocument doc(settings, paths);
    ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
    EXPECT_EQ(doc.Params().DeviceTitle.toStdString(), "МРДА");
    EXPECT_EQ(doc.Params().Columns[2].Hint.toStdString(), "Давление, бар");
}

// data.xml altered after signing fails its digest: the log still opens, but the long-term document
// is inactive and has no tables.
TEST_F(LogTest, LongTermDocumentFailures) {
    FileSet files = SampleLog();
    files["data.xml"] += "<!-- changed -->";
    TLogDocument doc(settings, paths);
    TLoadLogOutcome out = doc.LoadLog(archive(files));
    ASSERT_TRUE(out.IsOk());
    EXPECT_EQ(out.LongTermMessage.toStdString(), "Ошибка чтения файла долговременной информации\n\r");
    EXPECT_FALSE(doc.DataXml().Active());
    EXPECT_TRUE(doc.LongTerm().Tables.isEmpty());
    // In folder mode the same message ends with the full path of data.xml, while in archive mode
    // nothing follows "\n\r".
    out = doc.LoadLog(folder(files));
    EXPECT_EQ(out.LongTermMessage, QString::fromUtf8("Ошибка чтения файла долговременной информации\n\r") +
                                       tmp.path() + "/set/data.xml");
}

// Without an RstFileList the second list is not present, yet its range copies the data range so
// the two always have bounds.
TEST_F(LogTest, OverloadRangeFollowsTheDataRangeWithoutFiles) {
    FileSet files = SampleLog();
    std::string data = files["data.xml"];
    const auto from = data.find("\t<RstFileList>");
    // Erases from the tab before <RstFileList> through the CRLF after the closing tag; 16 is the
    // length of "</RstFileList>\r\n".
    data.erase(from, data.find("</RstFileList>\r\n") + 16 - from);
    files["data.xml"] = data;
    Resign(files);
    TLogDocument doc(settings, paths);
    ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
    EXPECT_FALSE(doc.FileList(1).Present);
    EXPECT_EQ(doc.FileList(1).RangeBegin, doc.FileList(0).RangeBegin);
    EXPECT_EQ(doc.FileList(1).RangeEnd, doc.FileList(0).RangeEnd);
}

// A trailing blank breaks only the second data file's digest: the first reads, and the second is
// refused with its member name.
TEST_F(LogTest, FrameFileWithAWrongDigestIsNamed) {
    FileSet files = SampleLog();
    files["tpchr_002.xml"] += " ";
    TLogDocument doc(settings, paths);
    ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
    EXPECT_TRUE(doc.ReadFrameFile(doc.FileList(0).Files[0]).Ok);
    const TFrameFileRead r = doc.ReadFrameFile(doc.FileList(0).Files[1]);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message.toStdString(), "Файл данных не считан : \n\rtpchr_002.xml");
    // A name that climbs out of the log's folder is refused even though it leads to a real file of
    // the same set.
    TFileEntry outside;
    outside.FileName = "../set/tp_001.xml";
    EXPECT_FALSE(doc.ReadFrameFile(outside).Ok);
}

// Members of a GiB in a small archive, one kind at a time: each is reported
// as a bad member where its kind's failure is reported, and the reader stops
// inflating before that kind's limit whatever the header states.
struct HostileMember {
    // Each instance replaces one sample member with a GiB of one repeated byte; these fields
    // choose the member, the byte and the check.
    const char* label;
    std::string name;  // member of the sample log replaced
    char fill;
    bool understated;  // the header states the kind's limit, the data holds a GiB
    // The limit for that member's kind, which the extracted byte count is checked against.
    qint64 limit;
    // Checks that the failure is reported where that kind's failures normally appear.
    std::function<void(const TLogDocument&, const TLoadLogOutcome&)> check;
};

void PrintTo(const HostileMember& c, std::ostream* os) { *os << c.label; }

class LogHostileMembers : public LogTest, public testing::WithParamInterface<HostileMember> {};

// Builds the archive from the sample, swapping in a 1 GiB member for the chosen name and keeping
// every other member as it is.
TEST_P(LogHostileMembers, ReportedAsABadMemberWithoutInflatingPastTheLimit) {
    const HostileMember& c = GetParam();
    std::vector<ZipMember> list;
    for (const auto& [n, content] : SampleLog()) {
        if (n != c.name) {
            list.push_back({n, content, true});
            continue;
        }
        // 1 << 30 bytes is one GiB of the fill byte.
        ZipMember m = RepeatedMember(n, c.fill, std::uint64_t(1) << 30);
        // In the understated cases the header claims exactly the kind's limit while the data still
        // inflates to a GiB.
        if (c.understated) m.uncompressedSize = std::uint32_t(c.limit);
        list.push_back(m);
    }
    const QString path = tmp.path() + "/hostile.qvd";
    ASSERT_TRUE(WriteFile(path, MakeZip(list)));
    // The whole archive stays under 2 MiB (2 << 20), since repeated bytes compress well.
    ASSERT_LT(QFileInfo(path).size(), 2 << 20);
    TLogDocument doc(settings, paths);
    const TLoadLogOutcome out = doc.LoadLog(path);
    c.check(doc, out);
    // Every other member of the sample is a few KB.
    EXPECT_LE(doc.Archive().ExtractedBytes(), (c.understated ? c.limit : 0) + (64 << 10));
}

namespace {

// Over-limit sign.txt and root.xml members come out as the archive's CRC error naming the member.
void archiveError(const TLogDocument&, const TLoadLogOutcome& out, const char* name) {
    EXPECT_EQ(out.Result, TLoadLogResult::ArchiveError);
    EXPECT_EQ(out.Message.toStdString(), std::string("CRC Error in \"") + name + "\".");
}

// An over-limit description still lets the log open; the message names the member and the table
// stays empty.
void paramError(const TLogDocument& doc, const TLoadLogOutcome& out) {
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    EXPECT_EQ(out.ParamMessage.toStdString(), "Ошибка чтения файла описания прибора\n\r004-01.xml");
    EXPECT_TRUE(doc.Params().IsEmpty());
    EXPECT_TRUE(out.LongTermMessage.isEmpty());
}

// An over-limit data.xml is treated as an unreadable long-term document.
void longTermError(const TLogDocument& doc, const TLoadLogOutcome& out) {
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    EXPECT_EQ(out.LongTermMessage.toStdString(), "Ошибка чтения файла долговременной информации\n\r");
    EXPECT_FALSE(doc.DataXml().Active());
}

// For an over-limit frame file the read throws EZipFileCRCError rather than returning a failed
// result; the other data file of the list still reads.
void frameError(const TLogDocument& doc, const TLoadLogOutcome& out) {
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    ASSERT_FALSE(doc.FileList(0).Files.isEmpty());
    try {
        doc.ReadFrameFile(doc.FileList(0).Files[0]);
        FAIL() << "no error";
    } catch (const EZipFileCRCError& e) {
        EXPECT_EQ(e.Message().toStdString(), "CRC Error in \"tpchr_001.xml\".");
    }
    EXPECT_TRUE(doc.ReadFrameFile(doc.FileList(0).Files[1]).Ok);
}

// An over-limit report page is read as no page at all.
void reportPageMissing(const TLogDocument& doc, const TLoadLogOutcome& out) {
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    EXPECT_TRUE(doc.ReadReportPage("std_report.xml").isEmpty());
}

} // namespace

// Each case pairs a member with its limit constant and check; the fill choices ('\0', ' ', '<',
// 'A') vary what the oversized data holds.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LogHostileMembers,
    testing::Values(
        HostileMember{"SignLetters", "sign.txt", 'A', false, kMemberLimitSignText,
                      [](const TLogDocument& d, const TLoadLogOutcome& o) { archiveError(d, o, "sign.txt"); }},
        HostileMember{"SignLettersUnderstated", "sign.txt", 'A', true, kMemberLimitSignText,
                      [](const TLogDocument& d, const TLoadLogOutcome& o) { archiveError(d, o, "sign.txt"); }},
        HostileMember{"RootZeros", "root.xml", '\0', false, kMemberLimitRootDocument,
                      [](const TLogDocument& d, const TLoadLogOutcome& o) { archiveError(d, o, "root.xml"); }},
        HostileMember{"RootBlanksUnderstated", "root.xml", ' ', true, kMemberLimitRootDocument,
                      [](const TLogDocument& d, const TLoadLogOutcome& o) { archiveError(d, o, "root.xml"); }},
        HostileMember{"ParamDescriptionZeros", "004-01.xml", '\0', false, kMemberLimitParamDescription, paramError},
        HostileMember{"LongTermZeros", "data.xml", '\0', false, kMemberLimitLongTermDocument, longTermError},
        HostileMember{"LongTermZerosUnderstated", "data.xml", '\0', true, kMemberLimitLongTermDocument, longTermError},
        HostileMember{"FrameFileZeros", "tpchr_001.xml", '\0', false, kMemberLimitFrameFile, frameError},
        HostileMember{"FrameFileUnderstated", "tpchr_001.xml", '<', true, kMemberLimitFrameFile, frameError},
        HostileMember{"ReportPageBlanks", "std_report.xml", ' ', false, kMemberLimitReportPage, reportPageMissing}),
    [](const auto& info) { return std::string(info.param.label); });

// Of several sign.txt members only the last gives the list, and only it is
// read: earlier ones, however large, cost nothing.
TEST_F(LogTest, OnlyTheLastSignFileIsRead) {
    // Eight SIGN.TXT members, each of the sign limit's size, come before the sample's own
    // sign.txt; ExtractedBytes staying within 64 KiB shows none of them was inflated.
    std::vector<ZipMember> list;
    for (int i = 0; i < 8; ++i) list.push_back(RepeatedMember("SIGN.TXT", 'A', std::uint64_t(kMemberLimitSignText)));
    for (const auto& [n, content] : SampleLog()) list.push_back({n, content, true});
    const QString path = tmp.path() + "/signs.qvd";
    ASSERT_TRUE(WriteFile(path, MakeZip(list)));
    TLogDocument doc(settings, paths);
    const TLoadLogOutcome out = doc.LoadLog(path);
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    EXPECT_LE(doc.Archive().ExtractedBytes(), 64 << 10);
}

// In a folder the same limits hold: a frame file of a GiB (sparse, so it
// costs no disk) is not read.
TEST_F(LogTest, FolderFrameFileOverTheLimitIsNotRead) {
    // The log is opened first and the file enlarged afterwards, so the limit applies when the
    // frame file is read, not when the log is opened.
    TLogDocument doc(settings, paths);
    ASSERT_TRUE(doc.LoadLog(folder(SampleLog())).IsOk());
    QFile big(tmp.path() + "/set/tpchr_001.xml");
    ASSERT_TRUE(big.open(QIODevice::ReadWrite));
    // Resizing to 1 GiB extends the file without writing data into it.
    ASSERT_TRUE(big.resize(qint64(1) << 30));
    big.close();
    const TFrameFileRead r = doc.ReadFrameFile(doc.FileList(0).Files[0]);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Bytes.isEmpty());
    EXPECT_EQ(r.Message, QString::fromUtf8("Файл данных не считан : \n\r") + tmp.path() + "/set/tpchr_001.xml");
    EXPECT_TRUE(doc.ReadFrameFile(doc.FileList(0).Files[1]).Ok);
}

// Appends four tables and a second LLItable after the sample's three; the LLItable is not added as
// a table, which gives 3 + 4 = 7.
TEST_F(LogTest, LongTermTableForms) {
    FileSet files = SampleLog();
    std::string data = files["data.xml"];
    replace(data, "\t</TableList>",
            "\t\t<Bars View=\"chart\"><X val=\"1.5\" BGRcolor=\"FF0000\">a</X><Y val=\"no\">b</Y></Bars>\r\n"
            "\t\t<Bad Columns=\"x\"><TitleRow/></Bad>\r\n"
            "\t\t<Short Columns=\"3\"><TitleRow><C>1</C></TitleRow></Short>\r\n"
            "\t\t<Labels Xlabel=\"X\" Ylabel=\"Y\"><A val=\"1\">a</A></Labels>\r\n"
            "\t\t<LLItable Title=\"Second\"><Z val=\"9\">z</Z></LLItable>\r\n"
            "\t</TableList>");
    files["data.xml"] = data;
    Resign(files);
    TLogDocument doc(settings, paths);
    ASSERT_TRUE(doc.LoadLog(archive(files)).IsOk());
    const auto& t = doc.LongTerm().Tables;
    ASSERT_EQ(t.size(), 7);
    // The chart at index 3 has no axis labels and is marked flat; "FF0000" is read as the value
    // 0xFF0000, and the unreadable Y val "no" becomes 0.
    EXPECT_TRUE(t[3].FlatBars);
    EXPECT_TRUE(t[3].Bars[0].HasColor);
    EXPECT_EQ(t[3].Bars[0].Color, 0xFF0000u);
    EXPECT_DOUBLE_EQ(t[3].Bars[0].Value, 1.5);
    EXPECT_DOUBLE_EQ(t[3].Bars[1].Value, 0);
    // Columns "x" is not a number, and Columns "3" over a title row of one cell does not fit: each
    // table keeps an error instead of failing the log.
    EXPECT_FALSE(t[4].Error.isEmpty());
    EXPECT_FALSE(t[5].Error.isEmpty());
    // A table with only Xlabel and Ylabel gets its header as Y label then X label.
    EXPECT_EQ(t[6].Header, (QStringList{"Y", "X"}));
    EXPECT_EQ(doc.LongTerm().LLITitle, "Second");  // a second LLItable replaces the first
}

// A raw dump given in an archive's place (renamed to .qvd) is said to be a
// dump that must be converted first, naming it; not a missing signature.
TEST_F(LogTest, ARawDumpInAnArchivesPlaceIsSaidToBeOne) {
    // Needs the built sample program; skipped without it.
    const QString sampler = qEnvironmentVariable("QVX_BIN_DIR") + "/qvbsample";
    if (!QFileInfo(sampler).isExecutable()) GTEST_SKIP() << "qvbsample not built";
    for (const char* model : {"004-01", "011-01", "002-06", "009-01"}) {
        SCOPED_TRACE(model);
        // Each dump is saved under a .qvd name so it arrives where an archive is expected.
        const QString dump = tmp.path() + "/" + model + ".qvd";
        QProcess sample;
        sample.start(sampler, {model, dump, "120", "7"});
        ASSERT_TRUE(sample.waitForFinished(60000));
        ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();
        TLogDocument doc(settings, paths);
        const TLoadLogOutcome out = doc.LoadLog(dump);
        EXPECT_EQ(out.Result, TLoadLogResult::RawDump);
        EXPECT_TRUE(out.ClosesWindow());
        EXPECT_EQ(out.Message,
                  QString::fromUtf8("Файл является дампом прибора, а не архивом журнала: его нужно сконвертировать "
                                    "(дампы *.qvb открываются через конвертор)\n\r") +
                      dump);
        EXPECT_FALSE(doc.RootXml().Active());
    }
    // Anything else without sign.txt stays a missing signature.
    const QString text = tmp.path() + "/notes.qvd";
    // A text file that is neither a dump nor an archive gives NoSignature, not RawDump.
    ASSERT_TRUE(WriteFile(text, "not a dump, not an archive"));
    TLogDocument doc(settings, paths);
    EXPECT_EQ(doc.LoadLog(text).Result, TLoadLogResult::NoSignature);
}

// Runs the sample program and the converter host end to end, then opens the archive and the
// unpacked folder the host writes.
TEST_F(LogTest, ArchiveOfTheConverterHost) {
    const QString host = HostProgram();
    if (host.isEmpty()) GTEST_SKIP() << "qvbconv not built";
    const QString dump = tmp.path() + "/crane.qvb", qvd = tmp.path() + "/crane.qvd";
    QProcess sample;
    // The last two arguments become the frame counts of the two lists: 1234 data frames and 56 in
    // the second list, as checked below.
    sample.start(qEnvironmentVariable("QVX_BIN_DIR") + "/qvbsample", {"004-02", dump, "1234", "56"});
    ASSERT_TRUE(sample.waitForFinished(60000));
    ASSERT_EQ(sample.exitCode(), 0);
    QProcess conv;
    conv.start(host, {dump, "-o", qvd, "--kits", KitsDir()});
    ASSERT_TRUE(conv.waitForFinished(120000));
    ASSERT_EQ(conv.exitCode(), 0) << conv.readAllStandardError().toStdString();

    TLogDocument doc(settings, paths);
    const TLoadLogOutcome out = doc.LoadLog(qvd);
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    EXPECT_TRUE(out.ParamMessage.isEmpty()) << out.ParamMessage.toStdString();
    EXPECT_TRUE(out.LongTermMessage.isEmpty()) << out.LongTermMessage.toStdString();
    // The 004-02 description gives 17 parameters plus the two fixed columns.
    EXPECT_EQ(doc.Params().ColumnCount(), 17 + 2);
    EXPECT_EQ(doc.Params().SkippedParams, 0);
    for (int table : {0, 1}) {
        int frames = 0, pars = 0;
        TStitchSAX sax(
            [&](std::string_view n, const TAttributes& a) {
                frames += n == "Frame";
                // Only Par elements carrying an ID count, so each frame must hold exactly 17.
                pars += n == "Par" && !a.Value("ID").empty();
            },
            [](std::string_view) {}, [](std::string_view) {}, [](std::string_view) {});
        for (const TFileEntry& f : doc.FileList(table).Files) {
            const TFrameFileRead r = doc.ReadFrameFile(f);
            ASSERT_TRUE(r.Ok) << r.Message.toStdString();
            sax.Parse(std::string_view(r.Bytes.constData(), std::size_t(r.Bytes.size())));
        }
        EXPECT_EQ(frames, table == 0 ? 1234 : 56);
        EXPECT_EQ(pars, frames * 17);
    }
    // The operating time starts no earlier than the data range and has a real end.
    EXPECT_LE(doc.FileList(0).RangeBegin, doc.OpBegin());
    EXPECT_FALSE(IsZeroDateTime(doc.OpEnd()));

    // The same set unpacked by the host into a folder opens in folder mode.
    QProcess dir;
    // The same dump unpacked into a folder opens in folder mode without a long-term message.
    dir.start(host, {dump, "--dir", tmp.path() + "/unpacked", "--kits", KitsDir()});
    ASSERT_TRUE(dir.waitForFinished(120000));
    ASSERT_EQ(dir.exitCode(), 0);
    TLogDocument folderDoc(settings, paths);
    const TLoadLogOutcome fout = folderDoc.LoadLog(tmp.path() + "/unpacked/root.xml");
    ASSERT_TRUE(fout.IsOk()) << fout.Message.toStdString();
    EXPECT_TRUE(fout.LongTermMessage.isEmpty());
}

// A frame file changed by hand after signing is refused in a folder as in an
// archive, with the same message (naming the member in an archive and the
// full path in a folder); the unchanged files of the same log still read.
struct ChangedFrameFile {
    // Each case changes tpchr_001.xml after signing, in a folder or in an archive.
    const char* label;
    bool folder;
    std::function<void(std::string&)> change;
};

void PrintTo(const ChangedFrameFile& c, std::ostream* os) { *os << c.label; }

class LogChangedFrameFiles : public LogTest, public testing::WithParamInterface<ChangedFrameFile> {};

// The log still opens; only the changed frame file is refused, with no bytes returned, while the
// other files of both lists read.
TEST_P(LogChangedFrameFiles, RefusedWithTheArchiveMessage) {
    const ChangedFrameFile& c = GetParam();
    FileSet files = SampleLog();
    c.change(files["tpchr_001.xml"]);  // sign.txt keeps the digest of the original
    TLogDocument doc(settings, paths);
    const TLoadLogOutcome out = doc.LoadLog(c.folder ? folder(files) : archive(files));
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    const TFrameFileRead r = doc.ReadFrameFile(doc.FileList(0).Files[0]);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Bytes.isEmpty());
    // The message names the full path in a folder and the member name in an archive.
    EXPECT_EQ(r.Message, QString::fromUtf8("Файл данных не считан : \n\r") +
                             (c.folder ? tmp.path() + "/set/tpchr_001.xml" : QStringLiteral("tpchr_001.xml")));
    EXPECT_TRUE(doc.ReadFrameFile(doc.FileList(0).Files[1]).Ok);
    EXPECT_TRUE(doc.ReadFrameFile(doc.FileList(1).Files[0]).Ok);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogChangedFrameFiles,
    testing::Values(
        ChangedFrameFile{"FolderValue", true, [](std::string& s) { replace(s, "> 1.00</Par>", ">99999</Par>"); }},
        ChangedFrameFile{"ArchiveValue", false, [](std::string& s) { replace(s, "> 1.00</Par>", ">99999</Par>"); }},
        ChangedFrameFile{"FolderLineEnds", true,
                         [](std::string& s) {
                             // Turning CRLF into LF alone is enough for the file to be refused.
                             for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;) s.replace(at, 2, "\n");
                         }},
        ChangedFrameFile{"FolderTrailingBlank", true, [](std::string& s) { s += " "; }}),
    [](const auto& info) { return std::string(info.param.label); });

// A folder given as the log: its one root file (found with the root mask) is
// opened; a folder with none or with more than one is a missing file.
struct FolderLog {
    // Each case writes a set of root files into one folder; opens tells whether FolderRootFile
    // finds exactly one of them.
    const char* label;
    std::vector<std::string> roots;  // root files written into the folder
    bool opens;
};

void PrintTo(const FolderLog& c, std::ostream* os) { *os << c.label; }

class LogFolders : public LogTest, public testing::WithParamInterface<FolderLog> {};

// root.xml is replaced by the case's root files, all with the same text, re-signed, and the
// description installed in SYSTEMS because folder mode reads it only from there.
TEST_P(LogFolders, OpenTheirOneRootFile) {
    const FolderLog& c = GetParam();
    FileSet files = SampleLog();
    const std::string root = files["root.xml"];
    files.erase("root.xml");
    for (const std::string& name : c.roots) files[name] = root;
    Resign(files);
    // The folder name holds a space, so paths are used as they stand.
    const QString dir = tmp.path() + "/log folder";
    WriteFiles(dir, files);
    WriteFile(program + "/SYSTEMS/004-01.xml", files.at("004-01.xml"));

    TLogDocument doc(settings, paths);
    const QString resolved = doc.FolderRootFile(dir);
    // With no root resolved the folder itself is passed, showing LoadLog gives NoFile for it and
    // names the folder.
    const TLoadLogOutcome out = doc.LoadLog(resolved.isEmpty() ? dir : resolved);
    if (!c.opens) {
        EXPECT_TRUE(resolved.isEmpty()) << resolved.toStdString();
        EXPECT_EQ(out.Result, TLoadLogResult::NoFile);
        EXPECT_EQ(out.Message, QString::fromUtf8("Ошибка чтения файла ") + dir);
        EXPECT_TRUE(out.ClosesWindow());
        return;
    }
    // The resolved path is the folder joined with the single root file's name, whatever that name
    // is.
    EXPECT_EQ(resolved, dir + "/" + QString::fromStdString(c.roots.front()));
    ASSERT_TRUE(out.IsOk()) << out.Message.toStdString();
    EXPECT_TRUE(out.ParamMessage.isEmpty()) << out.ParamMessage.toStdString();
    EXPECT_TRUE(out.LongTermMessage.isEmpty()) << out.LongTermMessage.toStdString();
    EXPECT_EQ(doc.LogPath(), resolved);
    EXPECT_FALSE(doc.ArchiveMode());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFolders,
    testing::Values(FolderLog{"OneRoot", {"root.xml"}, true},
                    FolderLog{"OneRootOfAnotherName", {"crane_root.xml"}, true},
                    FolderLog{"NoRoot", {}, false},
                    FolderLog{"TwoRoots", {"root.xml", "old_root.xml"}, false}),
    [](const auto& info) { return std::string(info.param.label); });

// A path that is no folder is left to the open road as it is.
TEST_F(LogTest, FolderRootFileOnlyForFolders) {
    // For a path that is a file, or that does not exist, FolderRootFile returns empty, leaving the
    // path as given.
    TLogDocument doc(settings, paths);
    const QString file = folder(SampleLog());
    EXPECT_TRUE(doc.FolderRootFile(file).isEmpty());
    EXPECT_TRUE(doc.FolderRootFile(tmp.path() + "/missing").isEmpty());
}
