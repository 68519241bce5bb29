/*
 * Keeps a recent-files list in one section of a settings file, under keys "1" upward, and turns
 * its names into menu entries. AddFile normalises a name with StoredName and rewrites the whole
 * list inside one ini.Update, so it works on the list as the file holds it at that moment. Entries
 * reads the list back and, with FileMustExist, first removes the names of missing files in an
 * Update of its own. CaptionOf builds each menu text from an entry's key and name. Names are
 * compared with SameNameLatinNoCase, which folds only ASCII letters.
 */
#include "history_list.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "settings_file.h"

namespace qvx {

namespace {

// Only a to z are raised, so "a.QVD" and "A.qvd" match while "журнал.qvd" and "Журнал.qvd" stay
// different.
QString LatinUpper(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// A ':' counts as a folder part too, so a name such as "C:x" does not get LocalPath put before it.
bool HasFolderPart(const QString& name) {
    return name.contains('/') || name.contains('\\') || name.contains(':');
}

// The folder keeps its trailing separator ("/logs/a.qvd" gives "/logs/"), so it can be compared
// with WithTrailingSeparator(LocalPath); unlike FileNameOf, ':' is not a separator here.
QString FolderOf(const QString& name) {
    const int i = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    return i < 0 ? QString() : name.left(i + 1);
}

// With no separator every lastIndexOf gives -1, and mid(0) returns the whole name.
QString FileNameOf(const QString& name) {
    const int i = std::max({name.lastIndexOf('/'), name.lastIndexOf('\\'), name.lastIndexOf(':')});
    return name.mid(i + 1);
}

// An empty dir stays empty, so a bare name with no LocalPath is resolved from the current folder
// alone.
QString WithTrailingSeparator(const QString& dir) {
    if (dir.isEmpty() || dir.endsWith('/') || dir.endsWith('\\')) return dir;
    return dir + '/';
}

} // namespace

bool THistoryList::SameNameLatinNoCase(const QString& a, const QString& b) {
    return LatinUpper(a) == LatinUpper(b);
}

// Out-of-range values are pulled in: 0 becomes 1 and 300 becomes 255.
void THistoryList::SetMaxItems(int n) { MaxItems = std::clamp(n, 1, 255); }

QString THistoryList::StoredName(const QString& fileName) const {
    QString name = fileName;
    if (!HasFolderPart(name)) name = WithTrailingSeparator(LocalPath) + name;
    // An empty name stays empty instead of becoming the current folder's path.
    if (name.isEmpty()) return name;
    return QDir::cleanPath(QDir::current().absoluteFilePath(name));
}

void THistoryList::AddFile(TSettingsFile& ini, const QString& fileName) const {
    const QString name = StoredName(fileName);
    // A name with a line break or NUL would break its line of the settings
    // file: it is not kept (opening it goes on as ever).
    if (!TSettingsFile::FitsValue(name)) return;
    // The list as the file holds it now (another viewer may have added to it).
    ini.Update([&](TSettingsFile& f) {
        // The new name goes first, and the stored keys 1..MaxItems follow it; any stored copy of
        // the new name is skipped, so the name appears only once.
        QStringList list{name};
        for (int k = 1; k <= MaxItems; ++k) {
            const QString v = f.ReadString(IniKey, QString::number(k));
            if (SameNameLatinNoCase(v, name)) continue;
            // The list grows to at most MaxItems + 1 names, the last one being the reserve key.
            // With MaxItems 5 that is the new name plus up to five old names, written to keys
            // 1..6.
            if (list.size() > MaxItems) continue;
            // Blank and whitespace-only values are dropped, which closes gaps in the keys.
            if (!v.trimmed().isEmpty()) list << v;
        }
        // Sorting covers the new name and the reserve too, so the new name need not stay at key 1.
        if (Sorted) std::sort(list.begin(), list.end());
        while (list.size() < MaxItems) list << QString();
        // The list is padded to MaxItems before this loop, so every key 1..MaxItems is overwritten
        // and keys left over from a longer list are cleared.
        for (int i = 0; i < list.size(); ++i) f.WriteString(IniKey, QString::number(i + 1), list[i]);
    });
}

QStringList THistoryList::Stored(const TSettingsFile& ini) const {
    QStringList out;
    // One key past MaxItems is read, so the reserve name is included.
    for (int k = 1; k <= MaxItems + 1; ++k) out << ini.ReadString(IniKey, QString::number(k));
    return out;
}

QList<THistoryEntry> THistoryList::Entries(TSettingsFile& ini) const {
    QList<THistoryEntry> out;
    auto collect = [&](TSettingsFile& f) {
        out.clear();
        for (int k = 1; k <= MaxItems; ++k) {
            QString name = f.ReadString(IniKey, QString::number(k));
            int guard = 0;
            // Each round clears a missing name at k by moving keys k+1..MaxItems+1 up by one and
            // emptying the last key. The guard allows at most MaxItems + 2 rounds.
            while (!name.isEmpty() && FileMustExist && !QFileInfo::exists(name) && guard++ <= MaxItems + 1) {
                for (int j = k; j <= MaxItems; ++j)
                    f.WriteString(IniKey, QString::number(j), f.ReadString(IniKey, QString::number(j + 1)));
                f.WriteString(IniKey, QString::number(MaxItems + 1), QString());
                name = f.ReadString(IniKey, QString::number(k));
            }
            // A name that is still missing once the guard runs out is skipped here, but it stays
            // in the file.
            if (name.isEmpty() || (FileMustExist && !QFileInfo::exists(name))) continue;
            out.append({k, name, CaptionOf(k, name)});
        }
    };
    // Names of files that are gone are dropped from the list as the file
    // holds it now, in one write.
    bool gone = false;
    // This read-only scan runs collect inside Update only when a missing name is found, so the
    // file is written only when something must be dropped.
    for (int k = 1; FileMustExist && k <= MaxItems && !gone; ++k) {
        const QString name = ini.ReadString(IniKey, QString::number(k));
        gone = !name.isEmpty() && !QFileInfo::exists(name);
    }
    if (gone)
        ini.Update(collect);
    else
        collect(ini);
    return out;
}

QString THistoryList::CaptionOf(int key, const QString& fileName) const {
    QString text;
    if (!ShowFullPath)
        text = FileNameOf(fileName);
    else if (!LocalPath.isEmpty() &&
             SameNameLatinNoCase(FolderOf(fileName), WithTrailingSeparator(LocalPath)))
        text = FileNameOf(fileName);
    else
        text = fileName;
    // The '&' is doubled before the number prefix is added, so the prefix keeps its mnemonic: key
    // 2 with "a&b.qvd" gives "&2 a&&b.qvd".
    text.replace('&', QStringLiteral("&&"));
    if (ShowNumber) text = '&' + QString::number(key) + ' ' + text;
    return text;
}

} // namespace qvx
