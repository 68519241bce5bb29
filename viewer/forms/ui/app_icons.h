// The program's images, drawn at run time: the 32-pixel images of the main
// tool bar (AppActions), the program icon and the about-box picture.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace qvx {

enum class TAppImage {
    Open,
    CloseLog,
    Reports,
    ReportNew,
    Settings,
    Exit,
    About,
    PageSetup,
    Preview,
    Print,
};

// One tool-bar image, 32 x 32 pixels (and a disabled look of its own).
QIcon AppActionIcon(TAppImage image);
QPixmap AppActionPixmap(TAppImage image, int size = 32);
// The program icon.
QIcon ProgramIcon();
// The fixed picture of the about box, 500 x 300.
QPixmap AboutPicture();

} // namespace qvx
