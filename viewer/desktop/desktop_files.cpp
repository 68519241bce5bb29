// qvx_desktop_files OUTDIR PROGRAM: writes the files the installed system
// hands to the desktop, below OUTDIR as below share/: the desktop entry
// (applications/, running PROGRAM by its full path), the MIME package of the
// archive type (mime/packages/) and the program and archive icons in every
// size of the hicolor theme (icons/hicolor/). Run at build time; the icons
// are the program's own.
//
// qvx_desktop_files --entry FILE PROGRAM: writes the desktop entry alone,
// for the program installed at PROGRAM (run when the program is installed).
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

#include "app_icons.h"
#include "file_associations.h"
#include "globals.h"
#include "settings_keys.h"

namespace {

bool Write(const QString& path, const QByteArray& bytes) {
    return !bytes.isEmpty() && QDir().mkpath(QFileInfo(path).absolutePath()) && qvx::WriteWholeFile(path, bytes);
}

} // namespace

int main(int argc, char** argv) {
    using namespace qvx;
    const QString ext = TFileAssociations::AssociableExtension(QString::fromLatin1(ini::kDefCompressedFileMask));
    if (argc == 4 && std::strcmp(argv[1], "--entry") == 0) {
        const QString program = QString::fromLocal8Bit(argv[3]);
        if (Write(QString::fromLocal8Bit(argv[2]), TFileAssociations::InstalledDesktopText(ext, program))) return 0;
        std::fprintf(stderr, "qvx_desktop_files: cannot write the desktop entry %s for %s\n", argv[2], argv[3]);
        return 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: qvx_desktop_files OUTDIR PROGRAM\n       qvx_desktop_files --entry FILE PROGRAM\n");
        return 2;
    }
    const QString out = QDir::cleanPath(QString::fromLocal8Bit(argv[1]));
    const TFileAssociations files(QString::fromLocal8Bit(argv[2]), out);
    bool ok = Write(out + QStringLiteral("/applications/quarvex3.desktop"),
                    TFileAssociations::InstalledDesktopText(ext, QString::fromLocal8Bit(argv[2])));
    ok = Write(files.MimeFilePath(ext), TFileAssociations::MimeText(ext)) && ok;
    const struct {
        TFileAssociations::TIconRole role;
        TIconKind kind;
    } icons[] = {{TFileAssociations::TIconRole::Program, TIconKind::Program},
                 {TFileAssociations::TIconRole::Archive, TIconKind::Archive}};
    for (const auto& icon : icons)
        for (const int size : TFileAssociations::IconSizes())
            ok = Write(files.IconFilePath(icon.role, ext, size), IconFileBytes(icon.kind, size)) && ok;
    if (!ok) std::fprintf(stderr, "qvx_desktop_files: cannot write below %s\n", argv[1]);
    return ok ? 0 : 1;
}
