// A program folder of the viewer's own for a test: in a temporary folder,
// with its paths and settings file, made before each test.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "settings_file.h"

namespace qvx::test {

class ProgramFolderTest : public testing::Test {
protected:
    QTemporaryDir tmp;
    QString program = tmp.path() + "/bin";
    TAppPaths paths{program, "Quarvex3", tmp.path() + "/config"};
    TSettingsFile settings{program + "/Quarvex3.ini"};

    void SetUp() override { QDir().mkpath(program); }
};

} // namespace qvx::test
