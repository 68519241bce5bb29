#include "converter.h"

#include <QDir>
#include <QFileInfo>

#include "globals.h"
#include "settings_file.h"
#include "settings_keys.h"

namespace qvx {
namespace {

// The path with its extension replaced (or, without one, appended).
QString changeExtension(const QString& path, const QString& ext) {
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot > slash ? path.left(dot) : path) + ext;
}

} // namespace

TDumpConverter::TDumpConverter(const TSettingsFile& settings, const TAppPaths& paths) : settings_(settings) {
    const QString name = settings.ReadString(ini::kCommon, ini::kExtConvExeName).trimmed();
    if (!name.isEmpty()) program_ = QDir::cleanPath(paths.ProgramDir() + u'/' + name);
    available_ = !program_.isEmpty() && QFileInfo(program_).isFile();
}

TConvertOutcome TDumpConverter::Convert(const QString& dumpName, const QString& archiveMask) const {
    TConvertOutcome out;
    if (!available_) return out;
    // The converter runs in its own folder: a relative name would not reach the dump.
    const QString dumpPath = QFileInfo(dumpName).absoluteFilePath();
    if (settings_.ReadInteger(ini::kCommon, ini::kExtConvWaitForResult, 0) <= 0) {
        out.Result = RunDetached(program_, dumpPath, &out.Error) ? TConvertOutcome::Started
                                                                   : TConvertOutcome::StartFailed;
        return out;
    }
    const bool ran = RunAndWait(program_, dumpPath, &out.Error);
    const QString archive = changeExtension(dumpPath, MaskExtension(archiveMask));
    if (QFileInfo(archive).isFile()) out.ArchivePath = archive;
    if (!ran) out.Result = TConvertOutcome::StartFailed;
    else out.Result = out.ArchivePath.isEmpty() ? TConvertOutcome::NoArchive : TConvertOutcome::Finished;
    return out;
}

} // namespace qvx
