// TAboutBox: the borderless about window with the program's picture and
// version. A key press or a click on the picture closes it.
#pragma once

#include <QDialog>

#include "qvx_version.h"

class QLabel;

namespace qvx {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(const QFont& font, QWidget* parent = nullptr);

    QLabel* ProgramIconLabel() const { return picture_; }
    QLabel* VersionLabel() const { return version_; }
    QWidget* Shape1() const { return shape_; }

    // The program's version, the package's too.
    static constexpr const char* kVersion = kProgramVersion;

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QLabel* picture_;
    QLabel* version_;
    QWidget* shape_;
};

} // namespace qvx
