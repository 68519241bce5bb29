#include "explorer_drop.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace qvx {

TExplorerDrop::TExplorerDrop(QObject* parent) : QObject(parent) {}

TExplorerDrop::~TExplorerDrop() { SetDestinationControl(nullptr); }

void TExplorerDrop::SetEnabled(bool on) {
    enabled_ = on;
    applyAcceptance();
}

void TExplorerDrop::SetDestinationControl(QWidget* w) {
    if (dest_ == w) return;
    if (dest_) {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
        dest_->setAcceptDrops(previousAcceptDrops_);
    }
    dest_ = w;
    if (dest_) {
        previousAcceptDrops_ = dest_->acceptDrops();
        // Files dropped anywhere on the control count, also over a child
        // that would take the drop as text (an edit box).
        if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    }
    applyAcceptance();
}

void TExplorerDrop::applyAcceptance() {
    if (dest_) dest_->setAcceptDrops(enabled_ || previousAcceptDrops_);
}

namespace {

bool HasLocalFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) return false;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile()) return true;
    return false;
}

} // namespace

void TExplorerDrop::HandleDrop(const QMimeData* data, const QPoint& at) {
    handleUrls(data && data->hasUrls() ? data->urls() : QList<QUrl>(), at);
}

void TExplorerDrop::handleUrls(const QList<QUrl>& urls, const QPoint& at) {
    emit OnBeginDrop(this);
    files_.clear();
    for (const QUrl& u : urls) {
        if (!u.isLocalFile()) continue;
        const QString name = u.toLocalFile();
        if (allowFolders_ || QFileInfo(name).isFile())
            files_ << name;
        else
            emit OnFolderNotAllowed(this, name);
    }
    emit OnDropped(this, files_, int(files_.size()), at.x(), at.y());
}

bool TExplorerDrop::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type t = e->type();
    if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!enabled_ || !dest_ || !w || (w != dest_ && !dest_->isAncestorOf(w))) return false;
    switch (t) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* de = static_cast<QDropEvent*>(e);
        if (HasLocalFiles(de->mimeData())) {
            de->setDropAction(Qt::CopyAction);
            de->accept();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(e);
        if (HasLocalFiles(de->mimeData())) {
            de->setDropAction(Qt::CopyAction);
            de->accept();
            // The drop is finished as soon as this event returns; what the
            // handlers do with the files (an open with its message boxes, a
            // converter run, closing the window) comes right after, outside
            // the platform's drop handling, which the source waits for.
            const QList<QUrl> urls = de->mimeData()->urls();
            const QPoint at = de->position().toPoint();
            QMetaObject::invokeMethod(
                this, [this, urls, at] { handleUrls(urls, at); }, Qt::QueuedConnection);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, e);
}

} // namespace qvx
