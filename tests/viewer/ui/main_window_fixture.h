// The main window of the viewer for a test: a program folder, a folder of
// logs and recorded boxes of its own, the window made anew on request and
// gone, with any modal answers, at the end.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "main_window.h"
#include "modal_runner.h"
#include "settings_file.h"
#include "viewer_test_support.h"

namespace qvx::test {

class TMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApp(); }
    void TearDown() override {
        window_.reset();
        SetModalRunner({});
    }

    // A new window on the program folder's settings (the old one goes
    // first: it uses the settings).
    TfrmVadIdidev& NewWindow() {
        window_.reset();
        settings_ = std::make_unique<TSettingsFile>(prog_.IniPath());
        paths_ = std::make_unique<TAppPaths>(prog_.Path(), QStringLiteral("Quarvex3"), prog_.File("cfg"));
        window_ = std::make_unique<TfrmVadIdidev>(*settings_, *paths_);
        return *window_;
    }

    TProgramDir prog_;
    QTemporaryDir logs_;
    TRecordingBoxes boxes_;
    std::unique_ptr<TSettingsFile> settings_;
    std::unique_ptr<TAppPaths> paths_;
    std::unique_ptr<TfrmVadIdidev> window_;
};

} // namespace qvx::test
