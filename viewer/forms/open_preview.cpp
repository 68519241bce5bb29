/*
 * Builds the open dialog's preview rows from a log's root document. The document is read from an
 * archive member or from a root file on disk, capped at kMemberLimitRootDocument either way. Any
 * exception thrown while loading or parsing is caught and gives no rows.
 */
#include "open_preview.h"

#include <QFileInfo>

#include <exception>

#include "globals.h"
#include "xml_document.h"
#include "zip_file.h"

namespace qvx {

QList<TInfoRow> PreviewRows(const QString& path, const QString& archiveMask, const QString& rootMask) {
    QList<TInfoRow> rows;
    try {
        // An empty path, a missing path or a folder returns no rows before anything is read.
        if (path.isEmpty() || !QFileInfo(path).isFile()) return rows;
        const QString name = QFileInfo(path).fileName();
        TXmlDocument doc;
        if (MatchesFileMask(name, archiveMask)) {
            TZipFile zip;
            zip.LoadArchive(path);
            const int i = zip.FindByMask(rootMask);
            if (i < 0) return rows;
            doc.LoadFromText(zip.MemberText(i, kMemberLimitRootDocument));
        } else if (MatchesFileMask(name, rootMask)) {
            QByteArray text;
            // Any result other than Ok, such as a file over the cap or one that is not regular,
            // gives no rows.
            if (ReadRegularFile(path, kMemberLimitRootDocument, text) != TFileRead::Ok) return rows;
            doc.LoadFromText(text);
        }
        // The document stays inactive when neither mask matched or the text did not parse.
        if (!doc.Active()) return rows;
        const TXmlElement root = doc.Root();
        const QList<TXmlElement> children = root.Children();
        for (int i = 0; i < kPreviewRows && i < children.size(); ++i) {
            const QString text = children[i].Text();
            if (text.isEmpty())
                rows.append(TInfoRow{});
            else
                rows.append(TInfoRow{text, children[i].Attr("val")});
        }
    } catch (const std::exception&) {
        // Rows already appended are discarded, so a partial preview is never returned.
        rows.clear();
    }
    return rows;
}

} // namespace qvx
