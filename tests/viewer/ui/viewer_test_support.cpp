/*
 * Fixtures for the viewer window tests. EnsureApp creates one offscreen QApplication per test
 * program; EnsureBrowserApp first sets the browser's environment. TRecordingBoxes replaces the
 * message boxes while it lives and plays back queued answers. TLogSet holds a conversion output as
 * name-to-bytes members. It signs them into sign.txt and writes them to a folder, or stages that
 * folder and zips it with python3 through Run. TProgramDir gives a temporary program folder with a
 * cfg subfolder and a settings file. WriteEngineReport uses that folder to drive the report engine
 * over a generated frame table. BrowserPageProcesses finds renderer processes through /proc.
 */
#include "viewer_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QProcess>
#include <QStandardPaths>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codepage.h"
#include "frame_table.h"
#include "log_document.h"
#include "pc1.h"
#include "report_builder.h"
#include "report_engine.h"
#include "settings_file.h"
#include "sign_digest.h"

namespace qvx::test {

QApplication* EnsureApp() {
    // argc and argv are static because QApplication keeps references to them for its whole life,
    // so they must outlive it.
    static int argc = 1;
    static char name[] = "viewer_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = nullptr;
    if (!app) {
        // The platform must be chosen before the application object exists; once it is built,
        // changing the variable has no effect.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
        // Without this, closing the last window a test opened would quit the event loop that later
        // tests still need.
        app->setQuitOnLastWindowClosed(false);
        // The application object lives to the end, and with it the browser's
        // threads, which then raced the libraries' own clean-up at exit (a
        // heap found corrupt now and then after every test had passed). A
        // test program that is done exits at once with its result.
        std::atexit([] {
            std::fflush(nullptr);
            // _Exit skips the remaining atexit handlers and static destructors, so the exit code
            // comes only from the gtest result: 0 when every test passed, 1 otherwise.
            std::_Exit(::testing::UnitTest::GetInstance()->Passed() ? 0 : 1);
        });
    }
    return app;
}

QApplication* EnsureBrowserApp() {
    // The browser reads these variables when it starts, so they are set before EnsureApp can
    // create the application. Flags a caller has already set are kept.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    return EnsureApp();
}

bool TRecordingBoxes::Show(QWidget*, const QString& caption, const QString& text, TMsgIcon icon,
                           TMsgButtons buttons) {
    // Every box is recorded, including plain OK boxes, so Texts and Count see them all.
    Boxes.append({caption, text, icon, buttons});
    // A box with only OK asks nothing, so it takes no queued answer; only questions consume
    // Answers.
    if (buttons == TMsgButtons::Ok) return true;
    if (Answers.isEmpty()) return true;
    return Answers.takeFirst();
}

QStringList TRecordingBoxes::Texts() const {
    QStringList out;
    for (const auto& b : Boxes) out << b.Text;
    return out;
}

const char* const kKitReportStyle =
    "body { font-family: Arial; font-size: 12pt; }\r\ntable { border-collapse: collapse; }\r\n"
    "p.page_header { text-align: center; font-weight: bold; }\r\n"
    "table.param_list { width: 50%; border: 1px solid black; }\r\n"
    "table.main_report { width: 70%; border: none; }\r\n"
    "table.rp_data { width: 50%; font-size: 7pt; }\r\n"
    "table.rp_data caption { font-size: 12pt; font-weight: bold; }\r\n"
    "table.rp_data th { border: 1px solid black; }\r\n"
    "table.rp_data td { border-bottom: 1px dashed black; }\r\n"
    "br.pagebreak { display: block; }\r\n"
    "@media print { hr.pagebreak { display: none; } br.pagebreak { page-break-after: always; } }\r\n";

bool WriteEngineReport(const TProgramDir& program, const QString& path, const TEngineReport& spec) {
    // The settings, paths and document all come from the program folder; the cfg path is the
    // folder TProgramDir's constructor creates.
    TSettingsFile settings(program.IniPath());
    TAppPaths paths(program.Path(), QStringLiteral("Quarvex3"), program.File(QStringLiteral("cfg")));
    TLogDocument doc(settings, paths);
    TFrameTable table(kDataTable);
    QStringList headers{QString::fromUtf8("№"), QString::fromUtf8("Дата / время")};
    // Columns 0 and 1 are the number and date/time columns; parameter c is column 2 + c. Each
    // parameter is analog with no minimum and no maximum.
    TPrmLimits limits(2 + spec.Columns);
    for (int c = 0; c < spec.Columns; ++c) {
        headers << QStringLiteral("P%1").arg(c + 1);
        limits[2 + c].Kind = kColumnAnalog;
        limits[2 + c].NoMin = limits[2 + c].NoMax = true;
    }
    table.SetColumns(headers, limits);
    table.BeginLoad(QDateTime(), QDateTime());
    for (int r = 0; r < spec.Rows; ++r) {
        // Row r falls on day 10 + r/100 at 08:00 plus r%100 minutes, in UTC. For example, r = 240
        // gives 12 March at 08:40.
        const QDateTime t(QDate(2024, 3, 10 + r / 100), QTime(8, 0).addSecs(60 * (r % 100)), Qt::UTC);
        // A day separator opens each block of 100 rows, including the first row.
        if (r % 100 == 0) table.AddDaySeparator(t);
        QStringList values{QString()};
        // values[0] is the number cell and values[1 + c] is parameter c. The value is ((r*7 +
        // c*13) mod 997)/10 with two decimals: r = 3, c = 1 gives 34 → "3.40".
        for (int c = 0; c < spec.Columns; ++c) values << QString::number((r * 7 + c * 13) % 997 / 10.0, 'f', 2);
        // values[2] is the second parameter, so it exists only when there are at least two
        // columns. Every seventh row in [EmptyFrom, EmptyTo) gets an empty cell.
        if (r >= spec.EmptyFrom && r < spec.EmptyTo && r % 7 == 0 && spec.Columns > 1) values[2].clear();
        table.AddFrame(t, values);
    }
    table.FinishLoad();
    TReportTagHandler handler(doc, paths);
    handler.SetTables({&table, {}}, {});
    // The padding is a CSS comment of HeadPadding 'x' characters, so it grows the head without
    // changing the style.
    const QString style = spec.Style + (spec.HeadPadding > 0 ? QStringLiteral("/*") + QString(spec.HeadPadding, u'x') +
                                                                   QStringLiteral("*/")
                                                             : QString());
    const QString head = QString::fromUtf8("<html>\r\n<head>\r\n"
                                           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"
                                           "<title>Отчет</title>\r\n<style type=\"text/css\">") +
                         style + QStringLiteral("</style>\r\n") + spec.Head + QStringLiteral("</head>\r\n") +
                         spec.BeforeBody + spec.Body + QStringLiteral("\r\n");
    // The data_table tag carries the sheet size (rowcount) and caption; the engine expands it into
    // sheets of the table.
    const QString text = head +
                         QString::fromUtf8("<p class=\"page_header\">Отчет регистратора</p>\r\n"
                                           "<table class=\"main_report\"><tr><th>Кран</th><td>КС-55713</td></tr></table>\r\n") +
                         spec.Before +
                         QStringLiteral("\r\n<#data_table rowcount=%1 caption=\"%2\">\r\n").arg(spec.RowCount).arg(spec.Caption) +
                         spec.After + QStringLiteral("\r\n</body>\r\n</html>\r\n");
    // The report's folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // head.size() marks where the head page ends within text, in characters.
    return WriteProducedReport(handler, path, text, head.size()).Ok;
}

QList<qint64> BrowserPageProcesses() {
    QMap<qint64, qint64> parent;
    QSet<qint64> browser;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray s = stat.readAll();
        // The command name in stat is in parentheses and may hold spaces or ')'. The fields are
        // therefore split after the last ')' and the space after it: fields[0] is the state and
        // fields[1] the parent pid.
        const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) parent.insert(pid, fields[1].toLongLong());
        // A process counts as a browser process when its executable link ends in the browser
        // helper's name. Unreadable links give an empty target and do not match.
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(u"QtWebEngineProcess"))
            browser.insert(pid);
    }
    // Below a browser process, itself below this program, through browser
    // processes only.
    const qint64 self = QCoreApplication::applicationPid();
    QList<qint64> out;
    for (const qint64 pid : browser) {
        qint64 up = parent.value(pid);
        // A browser process directly under a non-browser process is a started helper (zygote), not
        // a page. Only those with a browser parent are kept.
        if (!browser.contains(up)) continue;
        while (browser.contains(up)) up = parent.value(up);
        if (up == self) out << pid;
    }
    return out;
}

QByteArray Cp1251(const QString& text) {
    std::string out;
    // toStdString gives UTF-8, which Utf8ToCp1251 converts.
    Utf8ToCp1251(text.toStdString(), out);
    return QByteArray::fromStdString(out);
}

QByteArray RootXml(const QString& children, const QString& paramName) {
    // The multi-argument arg fills %1 and %2 in one pass, so a "%2" inside children is not
    // replaced again.
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<Device signature=\"$5EC01A37\">\r\n%1"
        "\t<flDevParamDescr fname=\"%2\"/>\r\n"
        "\t<flDevData fname=\"data.xml\"/>\r\n"
        "\t<flDevReport fname=\"std_report.xml\"/>\r\n"
        "\t<devOpTime BeginDT=\"2014/01/10 08:00:00\" EndDT=\"2014/01/11 03:59:00\" DTformat=\"yyyy/MM/dd hh:mm:ss\"/>\r\n"
        "</Device>\r\n").arg(children, paramName);
    return Cp1251(text);
}

TLogSet TLogSet::Standard() {
    TLogSet s;
    // The children include an empty val and a value with a code and text, beside the ones whose
    // values are read.
    s.Files[QStringLiteral("root.xml")] = RootXml(QStringLiteral(
        "\t<KranName val=\"КС-55713-1К\">Наименование крана</KranName>\r\n"
        "\t<q_max val=\"25.0\">Максимальная грузоподъёмность, т</q_max>\r\n"
        "\t<Empty val=\"\">Пустое значение</Empty>\r\n"
        "\t<KranNumber val=\"0815\">Номер крана</KranNumber>\r\n"));
    // The tables include a chart table with a non-numeric value (C3) and a coloured entry. They
    // also include a four-column table with a title row and three rows, and a list naming the one
    // frame file below.
    s.Files[QStringLiteral("data.xml")] = Cp1251(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data>\r\n\t<TableList>\r\n"
        "\t\t<LLItable Title=\"Долговрем. информ.\">\r\n"
        "\t\t\t<c_sum val=\"2247\">Общее количество рабочих циклов</c_sum>\r\n"
        "\t\t\t<Mch val=\"1234.5\">Моточасы</Mch>\r\n"
        "\t\t</LLItable>\r\n"
        "\t\t<LDtable Title=\"Распределение\" View=\"chart\" Xlabel=\"степень нагрузки, %\" Ylabel=\"кол-во циклов\">\r\n"
        "\t\t\t<C1 val=\"120\">(5;15)</C1>\r\n\t\t\t<C2 val=\"340\" BGRcolor=\"FF0000\">[15;25)</C2>\r\n"
        "\t\t\t<C3 val=\"x\">[25;35)</C3>\r\n"
        "\t\t</LDtable>\r\n"
        "\t\t<Stat Title=\"Статистика\" Columns=\"4\">\r\n"
        "\t\t\t<TitleRow><c>А</c><c>Б</c><c>В</c><c>Г</c></TitleRow>\r\n"
        "\t\t\t<Row><c>1</c><c>2</c><c>3</c><c>4</c></Row>\r\n"
        "\t\t\t<Row><c>5</c><c>6</c><c>7</c><c>8</c></Row>\r\n"
        "\t\t\t<Row><c>9</c><c>10</c><c>11</c><c>12</c></Row>\r\n"
        "\t\t</Stat>\r\n"
        "\t\t<Opt Title=\"Параметры настройки\">\r\n"
        "\t\t\t<a val=\"1\">Первый</a>\r\n\t\t\t<b val=\"2\">Второй</b>\r\n"
        "\t\t</Opt>\r\n"
        "\t</TableList>\r\n"
        "\t<DataFileList>\r\n"
        "\t\t<File fname=\"tpchr_001.xml\" BeginDT=\"10.01.14 08:00:00\" EndDT=\"10.01.14 16:19:00\" DTformat=\"dd.MM.yy hh:mm:ss\">\r\n"
        "\t\t\t<Month Number=\"01\" Year=\"2014\" Days=\"10 \"/>\r\n\t\t</File>\r\n"
        "\t</DataFileList>\r\n"
        "</Data>\r\n"));
    s.Files[QStringLiteral("004-01.xml")] = Cp1251(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Pribor Mdf=\"004-01\">\r\n"
        "\t<Title>ОНК-140</Title>\r\n\t<Description>Прибор безопасности крана ОНК-140</Description>\r\n"
        "\t<Parameters>\r\n"
        "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"-10\" max=\"125\">\r\n"
        "\t\t\t<Title ShortName=\"UgStr\" EI=\"град\">Угол подъема стрелы</Title>\r\n\t\t</Param>\r\n"
        "\t\t<Param ID=\"2\" Type=\"Digital\">\r\n"
        "\t\t\t<Title>Флаги</Title>\r\n"
        "\t\t\t<BitList><Bit Position=\"0\">Первый</Bit><Bit Position=\"1\">Второй</Bit></BitList>\r\n"
        "\t\t</Param>\r\n"
        "\t\t<Param ID=\"3\" Type=\"Analog\" Kind=\"Calc\" min=\"0\" max=\"50\">\r\n"
        "\t\t\t<Title ShortName=\"Q\" EI=\"т\">Масса груза</Title>\r\n\t\t</Param>\r\n"
        "\t</Parameters>\r\n</Pribor>\r\n"));
    s.Files[QStringLiteral("tpchr_001.xml")] = Cp1251(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Frames>\r\n"
        "\t<Frame DT=\"10.01.14 08:00:00\"><Par ID=\"1\">12</Par></Frame>\r\n</Frames>\r\n"));
    return s;
}

// QMap keys come sorted, so sign.txt lists members alphabetically, not in insertion order.
QStringList TLogSet::SignedNames() const { return Files.keys(); }

QByteArray TLogSet::SignLetters() const {
    // An empty salt or key falls back to the built-in constants.
    const std::string salt = SignSalt.isEmpty() ? std::string(kDefaultSignSalt) : SignSalt.toStdString();
    const std::string key = SignKey.isEmpty() ? std::string(kDefaultSignKey) : SignKey.toStdString();
    std::string plain;
    for (const QString& name : SignedNames()) {
        const QByteArray& bytes = Files[name];
        const std::string_view content(bytes.constData(), size_t(bytes.size()));
        // Only root.xml and data.xml are digested after line normalisation; every other member is
        // digested byte for byte.
        const bool lines = name == QLatin1String("root.xml") || name == QLatin1String("data.xml");
        std::string digest = lines ? MemberDigest(NormaliseLines(content), salt) : MemberDigest(content, salt);
        if (LowerCaseDigests.contains(name))
            for (char& ch : digest) ch = char(std::tolower((unsigned char)ch));
        // An override is applied after lower-casing, so it replaces the digest exactly as given.
        if (DigestOverrides.contains(name)) digest = DigestOverrides[name].toStdString();
        // Each member adds a "name=digest" line ending in CRLF; the whole text is then encoded
        // with the key.
        plain += name.toStdString() + "=" + digest + "\r\n";
    }
    return QByteArray::fromStdString(EncodeSignText(plain, key));
}

void TLogSet::WriteFolder(const QString& dir) const {
    QDir().mkpath(dir);
    for (auto it = Files.begin(); it != Files.end(); ++it) {
        QFile f(dir + '/' + it.key());
        f.open(QIODevice::WriteOnly);
        f.write(it.value());
    }
    if (WithSign) {
        QFile f(dir + QStringLiteral("/sign.txt"));
        f.open(QIODevice::WriteOnly);
        // FixedSign wins over a fresh signature, so a sealed set keeps its old sign.txt after
        // later edits.
        f.write(FixedSign.isEmpty() ? SignLetters() : FixedSign);
    }
}

bool HavePython() { return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty(); }

bool TLogSet::WriteArchive(const QString& path, QString* error) const {
    if (!HavePython()) {
        if (error) *error = QStringLiteral("python3 not found");
        return false;
    }
    // The members are staged as files because the zip script reads them from disk. The staging
    // folder is removed when this function returns.
    QTemporaryDir staging;
    WriteFolder(staging.path());
    QStringList names = Files.keys();
    // sign.txt is appended after the member names, so it is packed last.
    if (WithSign) names << QStringLiteral("sign.txt");
    // With -c, sys.argv[0] is "-c", so argv[1] is the archive path, argv[2] the staging folder and
    // argv[3:] the member names. Each member is stored under its bare name.
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import os,sys,zipfile\n"
                                    "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                                    "for n in sys.argv[3:]: z.write(os.path.join(sys.argv[2],n),n)\n"
                                    "z.close()\n"),
                     path, staging.path()};
    args += names;
    return Run(QStringLiteral("python3"), args, error);
}

TProgramDir::TProgramDir() {
    // The cfg subfolder exists from the start because WriteEngineReport hands it to TAppPaths.
    QDir(dir_.path()).mkpath(QStringLiteral("cfg"));
}

void TProgramDir::WriteIni(const QString& text) const {
    QFile f(IniPath());
    // Truncate replaces any earlier settings completely; the text is written as UTF-8 bytes.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
}

QByteArray TProgramDir::ReadIni() const {
    QFile f(IniPath());
    // A missing or unreadable settings file reads as an empty array.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString BinDir() { return qEnvironmentVariable("QVX_BIN_DIR"); }

bool Run(const QString& program, const QStringList& args, QString* output, int timeoutMs) {
    QProcess p;
    // Merged channels put stdout and stderr into the one output text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // If the program cannot start within 10 seconds, output gets Qt's error string instead of
    // process output.
    if (!p.waitForStarted(10000)) {
        if (output) *output = p.errorString();
        return false;
    }
    p.waitForFinished(timeoutMs);
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    // Success needs both a normal exit and exit code 0; a crash or a non-zero code is a failure.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace qvx::test
