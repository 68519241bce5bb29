// TExplorerDrop: accepts files dropped from a file manager on one control.
// Folders are taken only with AllowFolders; otherwise a name that is no
// existing file is reported through OnFolderNotAllowed. A drop event is
// accepted at once; the events of the drop fire right after it returns.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QMimeData;

namespace qvx {

class TExplorerDrop : public QObject {
    Q_OBJECT
public:
    explicit TExplorerDrop(QObject* parent = nullptr);
    ~TExplorerDrop() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool AllowFolders() const { return allowFolders_; }
    void SetAllowFolders(bool on) { allowFolders_ = on; }
    QWidget* DestinationControl() const { return dest_; }
    // Hooks the control (and unhooks the previous one); nullptr unhooks.
    void SetDestinationControl(QWidget* w);

    // The names of the last drop and their count.
    const QStringList& Files() const { return files_; }
    int FileCount() const { return int(files_.size()); }

    // Runs one drop of the given data at point now (what a drop event
    // queues for the moment after the event).
    void HandleDrop(const QMimeData* data, const QPoint& at);

signals:
    void OnBeginDrop(QObject* sender);
    void OnDropped(QObject* sender, const QStringList& files, int count, int x, int y);
    void OnFolderNotAllowed(QObject* sender, const QString& fileName);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void applyAcceptance();
    void handleUrls(const QList<QUrl>& urls, const QPoint& at);
    bool enabled_ = false;
    bool allowFolders_ = false;
    QPointer<QWidget> dest_;
    bool previousAcceptDrops_ = false;
    QStringList files_;
};

} // namespace qvx
