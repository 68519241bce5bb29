// Fixtures of the viewer window tests: an application on the offscreen
// platform, recorded message boxes, a program folder with its settings
// file, and log sets written as a folder or packed into an archive.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "message_boxes.h"

class QApplication;

namespace qvx::test {

// The one application object of a test program.
QApplication* EnsureApp();
// The same, for a test that runs the browser: its sandbox cannot run as
// root in containers, and the test's environment list may reach it cut
// short, so it is set here too.
QApplication* EnsureBrowserApp();

struct TRecordedBox {
    QString Caption;
    QString Text;
    TMsgIcon Icon = TMsgIcon::None;
    TMsgButtons Buttons = TMsgButtons::Ok;
};

// Records every box; questions are answered from Answers (front first),
// OK when the list is empty.
class TRecordingBoxes : public IMessageBoxes {
public:
    TRecordingBoxes() { SetMessageBoxes(this); }
    ~TRecordingBoxes() override { SetMessageBoxes(nullptr); }
    bool Show(QWidget*, const QString& caption, const QString& text, TMsgIcon icon, TMsgButtons buttons) override;

    QList<TRecordedBox> Boxes;
    QList<bool> Answers;
    QStringList Texts() const;
    int Count() const { return int(Boxes.size()); }
};

// Text in windows-1251 (as the kits write every text file).
QByteArray Cp1251(const QString& text);

// One output set of a conversion: member name -> bytes.
class TLogSet {
public:
    // A small complete set: root.xml, data.xml (main table, a chart, a
    // multi-column and a two-column table, file lists), the parameter
    // description 004-01.xml and one frame file.
    static TLogSet Standard();

    QMap<QString, QByteArray> Files;
    // Members listed in sign.txt (default: every file of the set).
    QStringList SignedNames() const;
    // Digest overrides: name -> text written instead of the computed digest.
    QMap<QString, QString> DigestOverrides;
    // Members whose digest is written in lower case.
    QStringList LowerCaseDigests;
    bool WithSign = true;
    // The sign key and salt (empty: the built-in ones).
    QByteArray SignKey, SignSalt;
    // When set, sign.txt holds these letters (a set changed after signing).
    QByteArray FixedSign;
    // Signs the set as it is now: later changes no longer match.
    void Seal() { FixedSign = SignLetters(); }

    // The letters of sign.txt for the set.
    QByteArray SignLetters() const;

    // Writes every file and sign.txt into dir.
    void WriteFolder(const QString& dir) const;
    // Packs the set (sign.txt last) with Python's zipfile into path; false
    // when python3 is not there or failed.
    bool WriteArchive(const QString& path, QString* error = nullptr) const;
};

// True when python3 can be run.
bool HavePython();

// The standard root.xml with the given children text.
QByteArray RootXml(const QString& children, const QString& paramName = QStringLiteral("004-01.xml"));

// A program folder (settings file and working folders) and its paths.
class TProgramDir {
public:
    TProgramDir();
    QString Path() const { return dir_.path(); }
    QString IniPath() const { return dir_.path() + QStringLiteral("/Quarvex3.ini"); }
    QString File(const QString& name) const { return dir_.path() + '/' + name; }
    // Writes the settings file (raw INI text).
    void WriteIni(const QString& text) const;
    QByteArray ReadIni() const;

private:
    QTemporaryDir dir_;
};

// The kits' own style sheet of reports, as their head page puts it in.
extern const char* const kKitReportStyle;

// A report of the kind the report pages make, written by the report
// engine (its sheets recorded): a head page (code page, title, style), a
// title page, a data table written in sheets of so many rows, what follows
// it, the tail.
struct TEngineReport {
    QString Style = QString::fromUtf8(kKitReportStyle);  // the head's style sheet
    QString Head;                       // more of the head
    QString BeforeBody;                 // between the head and the body tag
    QString Body = QStringLiteral("<body>");
    QString Before;                     // after the title page, before the table
    QString Caption = QString::fromUtf8("Таблица оперативных данных");
    QString After;                      // after the table
    int Rows = 240;
    int RowCount = 20;                  // rows of a sheet
    int Columns = 4;                    // parameter columns
    int HeadPadding = 0;                // bytes of a comment in the head's style
    // Rows from EmptyFrom up to EmptyTo hold no value of the second parameter
    // in every seventh row (an empty cell).
    int EmptyFrom = 0, EmptyTo = 0;
};
// Writes it at path (below the program folder); false on failure.
bool WriteEngineReport(const TProgramDir& program, const QString& path, const TEngineReport& report);

// The browser's processes of pages (each a renderer) of this program: those
// below the processes it starts for the browser (its zygotes, of which a
// renderer is forked and whose command line it keeps), at any depth.
QList<qint64> BrowserPageProcesses();

// QVX_BIN_DIR (the build's bin folder), empty when not set.
QString BinDir();

// Runs a program and waits; false when it failed or exited non-zero.
bool Run(const QString& program, const QStringList& args, QString* output = nullptr, int timeoutMs = 120000);

} // namespace qvx::test
