/*
 * Derives report folders and file names from the settings and the log's documents. Sub-folder
 * settings are checked to stay relative and below the base before being joined under the
 * application paths. Names are made usable as file names, given ".htm" and numbered until one is
 * free. The picture folder of a report, and the prefix its pages use for it, come from swapping
 * the report's extension for ".files".
 */
#include "report_naming.h"

#include <QDir>
#include <QFileInfo>

#include "globals.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "xml_document.h"

namespace qvx {

namespace {

// A sub folder setting kept below the base folder: relative, no "..".
QString subName(const TSettingsFile& settings, const char* key, const char* def) {
    QString sub = settings.ReadString(QString::fromLatin1(ini::kReport), QString::fromLatin1(key),
                                      QString::fromLatin1(def))
                      .trimmed();
    sub.replace(u'\\', u'/');
    // A setting that is empty, absolute or has any ".." part falls back to the default: "a/../b"
    // gives def.
    bool ok = !sub.isEmpty() && !QDir::isAbsolutePath(sub) && !sub.startsWith(u'/');
    for (const QString& part : sub.split(u'/', Qt::SkipEmptyParts))
        if (part == u"..") ok = false;
    if (!ok) sub = QString::fromLatin1(def);
    return sub;
}

QString replaceExtension(const QString& path, const QString& ext) {
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // dot > 0 keeps a name that begins with its only dot whole: ".x" gives ".x.files".
    const QString base = dot > 0 ? name.left(dot) : name;
    // The folder part keeps its trailing separator, so it joins directly with the new name.
    const QString dir = path.left(path.size() - name.size());
    return dir + base + ext;
}

} // namespace

QString ReportsDir(const TSettingsFile& settings, const TAppPaths& paths) {
    return paths.SubDir(subName(settings, ini::kReportSubDir, ini::kDefReportSubDir));
}

QString ReportFormsDir(const TSettingsFile& settings, const TAppPaths& paths) {
    // The user's own forms folder when there is one, else the first that
    // exists of the others (the shipped forms of an installed program).
    const QStringList dirs = paths.LookupDirs(subName(settings, ini::kReportFormsSubDir, ini::kDefReportFormsSubDir));
    for (const QString& dir : dirs)
        if (QFileInfo(dir).isDir()) return dir;
    // When none of the folders exists, the first of the list is returned.
    return dirs.first();
}

QString SafeReportName(const QString& name) {
    QString s = name.trimmed();
    for (QChar& c : s) {
        // Control characters below 0x20 are replaced as well.
        if (c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|' || c.unicode() < 0x20)
            c = u'-';
    }
    bool dotsOnly = true;
    for (QChar c : s)
        if (c != u'.') dotsOnly = false;
    // A name of dots only, or empty after trimming, becomes empty, which ReportPathOf refuses.
    if (dotsOnly) s.clear();
    return s;
}

QString ReportPathOf(const QString& reportsDir, const QString& name) {
    const QString safe = SafeReportName(name);
    if (safe.isEmpty()) return QString();
    // Extension replaced: the part after the last dot goes.
    const qsizetype dot = safe.lastIndexOf(u'.');
    // The extension is replaced: "a.b" gives "a.htm", while "report" gives "report.htm".
    const QString base = dot > 0 ? safe.left(dot) : safe;
    const QString file = base + QStringLiteral(".htm");
    if (!IsPlainFileName(file)) return QString();
    return QDir(reportsDir).filePath(file);
}

QString MakeReportName(const TXmlDocument& rootXml, const TXmlDocument& pribXml, const QString& reportsDir,
                       const std::function<bool(const QString&)>& exists) {
    const TXmlElement root = rootXml.Root();
    QString base = root.Child("KranName").Attr("val");
    if (base.isEmpty()) base = pribXml.Root().Child("Title").Text();
    const QString number = root.Child("KranNumber").Attr("val");
    for (int i = 0; i < 1000; ++i) {
        // The first try has no suffix, the next ones " [01]", " [02]" and on, up to " [999]": 1000
        // names in all.
        const QString suffix = i == 0 ? QString() : QStringLiteral(" [%1]").arg(i, 2, 10, QLatin1Char('0'));
        QString name = base + QStringLiteral(" №") + number + suffix;
        for (QChar& c : name) {
            if (c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
                c == u'>' || c == u'|')
                c = u'-';
        }
        // Dots become underscores so that ReportPathOf does not cut the name at its last dot.
        name.replace(u'.', u'_');
        const QString path = ReportPathOf(reportsDir, name);
        // A given exists callback decides what counts as taken; without one the file system is
        // asked.
        const bool taken = exists ? exists(path) : QFileInfo::exists(path);
        if (!path.isEmpty() && !taken) return name;
    }
    // Empty when all 1000 names are taken or none gives a usable path.
    return QString();
}

QString ReportFilesDirOf(const QString& reportPath) { return replaceExtension(reportPath, QStringLiteral(".files")); }

QString ReportFilesPrefixOf(const QString& reportPath) {
    // Only the file name is used, so the prefix is relative: "/r/A.htm" gives "A.files/".
    return replaceExtension(QFileInfo(reportPath).fileName(), QStringLiteral(".files")) + u'/';
}

} // namespace qvx
