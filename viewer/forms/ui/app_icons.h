// The program's images, drawn at run time: the 32-pixel images of the main
// tool bar (AppActions), the program and archive icons and the about-box
// picture. The two icons are also written as files (PNG at any size, SVG)
// for the desktop: the installed icon theme and the per-user association.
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
// The icon of the log archive (the associated file type).
QIcon ArchiveIcon();

enum class TIconKind { Program, Archive };
// One icon as a file: PNG of size x size pixels, or SVG when size is 0.
QByteArray IconFileBytes(TIconKind kind, int size);
// The fixed picture of the about box, 500 x 300.
QPixmap AboutPicture();

} // namespace qvx
