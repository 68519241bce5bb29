#include "dialog_locale.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include "globals.h"
#include "viewer_locale.h"

namespace qvx {

namespace {

constexpr int kTypeColumn = 2, kDateColumn = 3;
// A type's file of the MIME database is a few KiB.
constexpr qint64 kMaxMimeFile = qint64(1) << 20;

// Gives the model to every file dialog of Qt's widgets as it is polished
// (before it shows).
class TDialogWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Polish)
            if (auto* d = qobject_cast<QFileDialog*>(o)) UseViewerFileModel(d);
        return false;
    }
};

} // namespace

QString RussianMimeComment(const QString& mimeName, const QString& fallback) {
    static QHash<QString, QString> known;
    if (const auto it = known.constFind(mimeName); it != known.constEnd()) return *it;
    QString comment;
    const QString file =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("mime/") + mimeName + QStringLiteral(".xml"));
    QByteArray bytes;
    if (!file.isEmpty() && !mimeName.contains(QLatin1String("..")) &&
        ReadRegularFile(file, kMaxMimeFile, bytes) == TFileRead::Ok) {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd() && comment.isEmpty()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("comment")) continue;
            const QStringView lang = xml.attributes().value(QLatin1String("xml:lang"));
            if (lang == QLatin1String("ru") || lang == QLatin1String("ru_RU")) comment = xml.readElementText();
        }
    }
    if (comment.isEmpty()) comment = fallback;
    known.insert(mimeName, comment);
    return comment;
}

QVariant TViewerFileModel::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || (index.column() != kTypeColumn && index.column() != kDateColumn))
        return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QFileInfo info = files->fileInfo(source);
    if (index.column() == kDateColumn) {
        const QDateTime modified = files->lastModified(source);
        return modified.isValid() ? ViewerLocale().toString(modified, QLocale::ShortFormat) : QString();
    }
    if (info.isDir() && !info.isRoot())
        return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
    if (!info.isFile()) return QIdentityProxyModel::data(index, role);
    // The type as the dialog's model found it (by name, or by content where
    // the name says nothing), once per change of the file.
    const qint64 modified = files->lastModified(source).toMSecsSinceEpoch();
    const QString path = info.absoluteFilePath();
    if (const auto it = types_.constFind(path); it != types_.constEnd() && it->Modified == modified) return it->Text;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    const QString text = type.isValid() && !type.isDefault()
                             ? RussianMimeComment(type.name(), QIdentityProxyModel::data(index, role).toString())
                             : QIdentityProxyModel::data(index, role).toString();
    types_.insert(path, {modified, text});
    return text;
}

void UseViewerFileModel(QFileDialog* dialog) {
    // A native dialog (of the desktop) takes no model; the one made is the
    // dialog's all the same.
    if (dialog && !dialog->proxyModel()) dialog->setProxyModel(new TViewerFileModel(dialog));
}

void InstallDialogLocale() {
    static TDialogWatcher* watcher = nullptr;
    if (watcher || !QCoreApplication::instance()) return;
    watcher = new TDialogWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

} // namespace qvx
