// THistoryFiles: the recent-files entries of a menu, kept in the settings
// file (THistoryList) and inserted at Position, framed by separators.
#pragma once

#include <QObject>
#include <QPointer>

#include "history_list.h"

class QAction;
class QMenu;

namespace qvx {

class TSettingsFile;

class THistoryFiles : public QObject {
    Q_OBJECT
public:
    explicit THistoryFiles(QObject* parent = nullptr);

    THistoryList List;
    TSeparatorStyle Separator = TSeparatorStyle::sepNone;

    void SetIniFile(TSettingsFile* ini) { ini_ = ini; }
    TSettingsFile* IniFile() const { return ini_; }

    // The pop-up menu takes precedence over the menu.
    void SetParentPopupMenu(QMenu* m);
    void SetParentMenu(QMenu* m);
    QMenu* TargetMenu() const;

    int Position() const { return position_; }
    // Beyond the number of the menu's items: "Position out of range", the old value kept.
    void SetPosition(int p);

    void AddFile(const QString& fileName);
    void RebuildMenu();

    // File names of the shown entries, in order, and the items inserted.
    const QStringList& Shown() const { return shown_; }
    const QList<QAction*>& Inserted() const { return inserted_; }

signals:
    void OnClickHistoryItem(QObject* sender, QAction* item, const QString& fileName);
    void OnCreateItem(QObject* sender, QAction* item, const QString& fileName);

private:
    void removeInserted();
    TSettingsFile* ini_ = nullptr;
    QPointer<QMenu> popup_;
    QPointer<QMenu> menu_;
    int position_ = 0;
    QStringList shown_;
    QList<QAction*> inserted_;
};

} // namespace qvx
