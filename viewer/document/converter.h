// Hand-over of a raw dump to the external converter named in the settings.
#pragma once

#include <QString>

namespace qvx {

class TSettingsFile;
class TAppPaths;

struct TConvertOutcome {
    enum Kind {
        NotAvailable,  // no converter set, or its file does not exist
        Started,       // started without waiting (ExtConvWaitForResult not above 0)
        StartFailed,   // could not be started; Error says why
        Finished,      // waited for its end; ArchivePath names the archive beside the dump
        NoArchive,     // waited for its end, but no archive of the dump's name appeared
    };
    Kind Result = NotAvailable;
    QString ArchivePath;
    QString Error;
};

class TDumpConverter {
public:
    TDumpConverter(const TSettingsFile& settings, const TAppPaths& paths);
    // Program folder + COMMON/ExtConvExeName; empty when the setting is empty.
    const QString& Program() const { return program_; }
    // The converter file exists (decided at construction).
    bool Available() const { return available_; }
    // Runs the converter on dumpPath, passed as one argument. archiveMask
    // gives the extension of the archive looked for beside the dump.
    TConvertOutcome Convert(const QString& dumpPath, const QString& archiveMask) const;

private:
    const TSettingsFile& settings_;
    QString program_;
    bool available_ = false;
};

} // namespace qvx
