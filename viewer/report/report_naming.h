// Where reports live and what they are called: the reports folder and the
// report forms folder, the path of a report by its name, the proposed name
// and the picture folder beside a report.
#pragma once

#include <QString>

#include <functional>

namespace qvx {

class TAppPaths;
class TSettingsFile;
class TXmlDocument;

// The reports folder (REPORT/ReportSubDir, "REPORTS") and the report forms
// folder (REPORT/ReportFormsSubDir, "RPFORMS") below the program's folder
// (or the user's folder, TAppPaths). A setting that would lead out of that
// folder gives the default. The forms come from the user's folder when it
// exists, else from the next lookup folder that does (TAppPaths::LookupDirs).
QString ReportsDir(const TSettingsFile& settings, const TAppPaths& paths);
QString ReportFormsDir(const TSettingsFile& settings, const TAppPaths& paths);

// A report name made safe as a file name: blanks trimmed, characters that a
// file name cannot hold (\ / : * ? " < > | and control characters) replaced
// by '-', a name of dots only emptied.
QString SafeReportName(const QString& name);
// The reports folder + "/" + the name with blanks trimmed and its extension
// replaced by ".htm". Always a file directly inside the reports folder;
// empty when the name gives no file name.
QString ReportPathOf(const QString& reportsDir, const QString& name);

// The proposal: KranName (or the description's Title when empty), " №",
// KranNumber, and " [01]" to " [999]" until no report of that name exists;
// empty when all of them exist.
QString MakeReportName(const TXmlDocument& rootXml, const TXmlDocument& pribXml, const QString& reportsDir,
                       const std::function<bool(const QString& path)>& exists = {});

// The picture folder of a report: its path with the extension ".files".
QString ReportFilesDirOf(const QString& reportPath);
// How the report refers to it: the report's file name with ".files" and "/".
QString ReportFilesPrefixOf(const QString& reportPath);

} // namespace qvx
