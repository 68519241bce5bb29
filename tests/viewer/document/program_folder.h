// A program folder of the viewer's own for a test: in a temporary folder,
// with its paths and settings file, made before each test; logs packed
// beside it.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "settings_file.h"
#include "test_archives.h"

namespace qvx::test {

class ProgramFolderTest : public testing::Test {
protected:
    QTemporaryDir tmp;
    QString program = tmp.path() + "/bin";
    TAppPaths paths{program, "Quarvex3", tmp.path() + "/config"};
    TSettingsFile settings{program + "/Quarvex3.ini"};

    void SetUp() override { QDir().mkpath(program); }

    // Packs files with our own writer (deflated) into name.qvd.
    QString archive(const FileSet& files, const QString& name = "log.qvd") {
        std::vector<ZipMember> list;
        for (const auto& [n, c] : files) list.push_back({n, c, true});
        const QString path = tmp.path() + "/" + name;
        WriteFile(path, MakeZip(list));
        return path;
    }
};

} // namespace qvx::test
