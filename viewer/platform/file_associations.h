// File association of the archive extension on a freedesktop system: a MIME
// type for the extension (mime/packages/<name>.xml) and a desktop entry that
// opens it with this program (applications/<name>.desktop), both under the
// user's data folder, and the icons they name (the program's and the archive
// type's) in the user's icon theme (icons/hicolor). The name is derived from
// the prog id "Quarvex2" + the extension. Every failure is ignored: the viewer
// then runs without the association. The installed package carries the same
// MIME type and icons and a desktop entry of its own: where the system's data
// folders hold such an entry for this very program, nothing is written for
// the user, and what the program wrote there earlier is taken away.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qvx {

class TFileAssociations {
public:
    // programPath: the program's full path; dataHome: the user's data folder
    // (DefaultDataHome() when empty).
    explicit TFileAssociations(const QString& programPath, const QString& dataHome = QString());

    // $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    static QString DefaultDataHome();

    // "Quarvex2" + extension (".qvd" -> "Quarvex2.qvd").
    static QString ProgId(const QString& extension);
    // The extension of a file mask when it can name an association: a dot
    // and 1 to 32 letters, digits, '_', '-' or '+'; empty otherwise.
    static QString AssociableExtension(const QString& mask);
    // File name stem of the two files: "quarvex2-" + the extension without dot, lower case.
    static QString EntryName(const QString& extension);
    // MIME type name: "application/x-" + EntryName.
    static QString MimeType(const QString& extension);
    // Icon names in the icon theme: the program's, and the archive type's
    // (the MIME type with '-' for '/').
    static QString ProgramIconName();
    static QString MimeIconName(const QString& extension);
    // The sizes the icons are written in (pixels; 0: the scalable one).
    static QList<int> IconSizes();

    // The MIME package of the extension.
    static QByteArray MimeText(const QString& extension);
    // The desktop entry of the installed program (shown in the menus, run by
    // its full path): applications/quarvex3.desktop of the package. Empty
    // when the path cannot be written into an Exec line.
    static QByteArray InstalledDesktopText(const QString& extension, const QString& programPath);
    // The Comment of the desktop entries: what the program is.
    static QString ProgramComment();

    // The system's data folders ($XDG_DATA_DIRS, absolute entries only;
    // /usr/local/share and /usr/share when it is unset or empty).
    static QStringList DefaultSystemDataDirs();
    void SetSystemDataDirs(const QStringList& dirs) { systemDirs_ = dirs; }
    // A system data folder holds the MIME type of the extension and a
    // desktop entry (applications/quarvex*.desktop) that opens it with this
    // program: its Exec names this program's file, by its full path or by a
    // name the search path ($PATH) finds it under.
    bool SystemHasAssociation(const QString& extension) const;
    // The program an Exec value runs: its first argument, unquoted and
    // unescaped as a desktop entry writes it.
    static QString ExecProgram(const QString& execValue);

    // The program path as one argument of a desktop entry's Exec line: quoted
    // and escaped per the desktop-entry rules; empty when the path cannot be
    // written there at all (control characters).
    static QString QuoteExecArgument(const QString& path);
    // The whole Exec value: the quoted program and the file field code.
    static QString ExecLine(const QString& programPath);

    QString MimeFilePath(const QString& extension) const;
    QString DesktopFilePath(const QString& extension) const;

    // System: the system's own association opens the extension with this
    // program; nothing is written for the user.
    enum class TResult { Unchanged, Written, Repaired, Failed, System };

    // The icon files: PNG bytes of size x size pixels, SVG when size is 0.
    enum class TIconRole { Program, Archive };
    using TIconSource = std::function<QByteArray(TIconRole role, int size)>;
    // Without a source no icon file is written (the names still are).
    void SetIconSource(TIconSource source) { iconSource_ = std::move(source); }
    // Where an icon of the user's theme goes.
    QString IconFilePath(TIconRole role, const QString& extension, int size) const;

    // Check and repair for the archive mask: where the system has the
    // association for this program (SystemHasAssociation), the user's files
    // the program wrote (its desktop entry, its MIME type, its icons) are
    // taken away and nothing is written. Otherwise, when the MIME file for
    // the extension is missing or names another type, both files are
    // written; when it is there but the desktop entry does not run this
    // program (the program moved), the desktop entry is written again;
    // missing icons are written; otherwise nothing.
    TResult CheckAndRepair(const QString& archiveMask);

    // Removes the files of the archive extension and of the dump extension
    // that the association wrote (a MIME type or desktop entry of those names
    // that the user wrote stays), and the icons it wrote with their folders
    // left empty; where no MIME package of the user is left, what
    // update-mime-database generated goes too (its database files, type
    // folders, and the MIME folder when empty), else the tool rebuilds it.
    void Remove(const QString& archiveMask, const QString& dumpMask);

    // The files the last CheckAndRepair or Remove wrote or took away.
    const QStringList& Changed() const { return changed_; }

    // Run update-mime-database / update-desktop-database after a change, when
    // they are installed (default on).
    void SetRunTools(bool on) { runTools_ = on; }

private:
    bool writeMimeFile(const QString& ext);
    bool writeDesktopFile(const QString& ext);
    QString expectedDesktopText(const QString& ext) const;
    bool writeMissingIcons(const QString& ext, bool* wrote);
    bool removeOwnFiles(const QString& ext);
    bool removeFile(const QString& path);
    bool removeIcons(const QString& ext);
    bool isOwnMimeFile(const QString& ext) const;
    bool isOwnDesktopFile(const QString& ext) const;
    bool entryRunsThisProgram(const QString& desktopFile, const QString& mimeType) const;
    // Where the user's MIME folder holds no package any more: the files
    // update-mime-database generated, the folders it leaves empty and the
    // folder itself when empty, only the user's own, through the folder held
    // open. False (nothing done) where a package is left.
    bool tidyMimeFolder() const;
    // After the tools: the MIME type folders they left empty, and the
    // desktop tool's cache when it lists nothing (the user's own only).
    void tidyAfterTools() const;
    void runTools() const;

    QString programPath_;
    QString dataHome_;
    QStringList systemDirs_ = DefaultSystemDataDirs();
    bool runTools_ = true;
    TIconSource iconSource_;
    QStringList changed_;
};

} // namespace qvx
