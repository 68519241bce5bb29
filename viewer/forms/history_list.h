// The recent-files list kept in a section of the settings file: keys "1"
// (newest) to MaxItems + 1 (one reserve name the menu does not show).
#pragma once

#include <QString>
#include <QStringList>

namespace qvx {

class TSettingsFile;

enum class TSeparatorStyle { sepNone, sepTop, sepBottom, sepBoth };

struct THistoryEntry {
    int Key = 0;          // 1 .. MaxItems
    QString FileName;
    QString Caption;      // as the menu shows it (mnemonic '&' already doubled)
};

class THistoryList {
public:
    int MaxItems = 5;                  // 1 .. 255
    QString IniKey = QStringLiteral("History Files");
    QString LocalPath;                 // put before a name without folder
    bool ShowFullPath = true;
    bool FileMustExist = false;
    bool Sorted = false;
    bool ShowNumber = true;

    void SetMaxItems(int n);

    // Puts name, absolute and clean (StoredName), at the top of the list as
    // the settings file holds it now. A name holding CR, LF or NUL is not
    // put into the list.
    void AddFile(TSettingsFile& ini, const QString& name) const;
    // The name as the list keeps it: LocalPath before a name without folder,
    // then absolute (from the current folder) with "." and ".." resolved.
    QString StoredName(const QString& name) const;
    // The entries the menu shows, in key order. With FileMustExist the names
    // of missing files (and folders) are dropped from the settings file first (the later
    // names move up, the reserve name included).
    QList<THistoryEntry> Entries(TSettingsFile& ini) const;
    // The names as stored, keys 1 .. MaxItems + 1.
    QStringList Stored(const TSettingsFile& ini) const;

    QString CaptionOf(int key, const QString& fileName) const;

    // Equal when the Latin letters a to z of both are taken as capitals;
    // every other letter compares with case.
    static bool SameNameLatinNoCase(const QString& a, const QString& b);
};

} // namespace qvx
