// TSettingsFile: the viewer's INI file. An INI layer of our own: sections and
// keys keep the spelling they were written with and are matched without case,
// values are text.
//
// Several viewers may share one file. A write changes only its own keys: it
// takes the file's lock (a lock file beside it; one left by a program that
// ended is taken over, another user's too where the folder allows removing
// it; one it cannot open and lock is never removed), reads the file as it is
// now (a regular file of at most kMaxSettingsFileSize bytes only, through
// ReadRegularFile; the lines as the INI reader of ini_text.h takes them),
// changes its keys there and saves it through a temporary file renamed over
// the old one, so a crash never leaves half a file. The lines it does not
// change keep their text, the file its code page (UTF-8, with or without the
// mark, or windows-1251 while every value fits it) and its line ends.
// Values read come from the file as the last read or write left it.
//
// Every key and value written stays on its own line and reads back as itself
// in its section: a write whose section, key or value would break its line
// (CR, LF, NUL), or a key that holds '=' or would open a section or a comment,
// is refused and said (see FitsKey, FitsValue). A line is a section's header
// only when it holds its bracketed name alone, so a key is read only from the
// section it stands in.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLockFile;

namespace qvx {

class TSettingsFile {
public:
    // Binds to path and reads it; a missing file is an empty set of settings.
    explicit TSettingsFile(const QString& path);

    const QString& Path() const { return path_; }
    // Reads the file again (changes made by someone else). Values whose write
    // failed stay as written here.
    void Reload();

    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    // Decimal or "$"-prefixed hexadecimal; def when missing or not a number.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Non-zero integer = true; def when missing or not a number.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    // Colour value 0x00BBGGRR: "$" + hexadecimal or decimal text; def otherwise.
    quint32 ReadColor(const QString& section, const QString& key, quint32 def) const;

    // Each returns false when the file could not be written (LastError says
    // why); the value is kept in memory all the same and goes into the file
    // with the next write that succeeds. A value equal to the file's is not
    // written. A section, key or value that does not fit (FitsKey,
    // FitsValue) is refused: false, said each time, nothing kept.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);        // "1" / "0"
    bool WriteColor(const QString& section, const QString& key, quint32 value);    // "$" + 8 hex digits

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList Sections() const;
    QStringList ReadSection(const QString& section) const;   // keys, as written, in order
    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);

    // Runs edit as one change of the file: under the lock, on the file as it
    // is now, its reads seeing that content and its writes saved at once.
    // False as a write is, or when one of its writes was refused (the others
    // are saved).
    bool Update(const std::function<void(TSettingsFile&)>& edit);

    const QString& LastError() const { return lastError_; }

    // Called with the file's path and the system's reason when a write
    // fails: once, until a write succeeds again.
    using TWriteFailed = std::function<void(const QString& path, const QString& reason)>;
    void SetOnWriteFailed(TWriteFailed handler) { onWriteFailed_ = std::move(handler); }

    // The lock file that guards the file while it is rewritten, and how long
    // a write waits for it (milliseconds).
    QString LockPath() const { return path_ + QStringLiteral(".lock"); }
    static constexpr int kDefaultLockTimeout = 5000;
    void SetLockTimeout(int ms) { lockTimeout_ = ms; }

    // Colour text as written: "$" and 8 upper-case hexadecimal digits.
    static QString ColorToText(quint32 value);

    // A key that reads back as itself in its section: not empty, no CR, LF,
    // NUL or '=', not beginning with '[' (a section) or ';' (a comment), no
    // white space around it.
    static bool FitsKey(const QString& key);
    // A value that stays on its key's line: no CR, LF or NUL.
    static bool FitsValue(const QString& value);
    // text made a key that fits (one built from a device title): CR, LF, NUL
    // and '=' become '_', the white space around it goes, and a first '[' or
    // ';' becomes '_'. A key that fits is kept as it is.
    static QString KeyOf(const QString& text);

private:
    struct Entry {
        QString key;      // empty for a comment or blank line kept as written
        QString value;
        QString raw;      // the line as read, or as last changed
        QString eol;      // its line end: "\r\n", "\n", or empty after the last line
    };
    struct Section {
        QString name;
        QString raw;      // the header line as read
        QString eol;
        QList<Entry> entries;
    };
    // The file's lines and its form.
    struct Content {
        QList<Entry> preamble;
        QList<Section> sections;
        bool cp1251 = false;      // read as windows-1251 (not valid UTF-8)
        bool bom = false;         // UTF-8 with the byte order mark
        QString eol = QStringLiteral("\n");  // the line end of new lines: the file's first
    };
    // A change of the settings, kept until it reaches the file.
    struct Change {
        enum Kind { Set, Delete, Erase } kind = Set;
        QString section, key, value;
    };

    const Entry* find(const QString& section, const QString& key) const;
    Section* findSection(const QString& section);
    // Applies c to the content; true when something changed.
    bool apply(const Change& c);
    bool change(const Change& c);
    // Why c cannot be written; empty when it can (or changes nothing).
    QString refusal(const Change& c) const;
    static void keep(QList<Change>& list, const Change& c);
    // False when the file exists and cannot be read (error says why); a
    // missing file is empty content.
    static bool read(const QString& path, Content& out, QString& error);
    bool save(QString& error);
    // Takes the file's lock: waits while another program holds it, and takes
    // over one left by a program that ended. Empty, or why not.
    QString takeLock(QLockFile& lock) const;
    // Said once until a write succeeds; a refusal is said each time.
    bool failed(const QString& reason, bool refused = false);

    QString path_;
    Content content_;
    QList<Change> pending_;   // changes not yet in the file
    QList<Change> batch_;     // changes of the running Update
    QStringList refused_;     // why writes of the running Update were refused
    bool updating_ = false;
    bool failureReported_ = false;
    QString lastError_;
    TWriteFailed onWriteFailed_;
    int lockTimeout_ = kDefaultLockTimeout;
};

// Where the settings file and the viewer's folders live: beside the program
// when its folder can be written, otherwise (and always for an installed
// program, whose prefix holds the shared folder share/quarvex/) the settings
// in the user's configuration folder (QStandardPaths::AppConfigLocation) and
// the working folders in the user's data folder (AppDataLocation).
class TAppPaths {
public:
    // From the running program (QCoreApplication must exist).
    static TAppPaths FromApplication();
    // Explicit folders (tests): the program's folder, its name without
    // extension, the fallback configuration folder and the fallback data
    // folder (the configuration folder when empty).
    TAppPaths(const QString& programDir, const QString& programName, const QString& configDir,
              const QString& dataDir = QString());

    const QString& ProgramDir() const { return programDir_; }
    const QString& ProgramName() const { return programName_; }
    // The folder settings and the working folders go to (one of the two above).
    QString BaseDir() const;
    bool ProgramDirWritable() const;
    // An installed program: its prefix holds the shared folder.
    bool Installed() const;
    // The shared folder of an installed program (share/quarvex below its prefix).
    QString SharedDir() const;
    // The settings file: beside the program, or the program name + ".ini" in
    // the configuration folder. When that file does not exist yet, the
    // settings beside the program, else those the package ships in the
    // shared folder, are copied there first.
    QString IniPath() const;
    // BaseDir + "/" + sub (trimmed). Not created.
    QString SubDir(const QString& sub) const;
    // Folders in which files are looked up, in order: SubDir(sub), the
    // program's folder + sub when that differs and the program is not
    // installed, and the shared folder + sub of an installed program.
    QStringList LookupDirs(const QString& sub) const;

private:
    // Settings and working folders beside the program.
    bool besideProgram() const;

    QString programDir_;
    QString programName_;
    QString configDir_;
    QString dataDir_;
};

} // namespace qvx
