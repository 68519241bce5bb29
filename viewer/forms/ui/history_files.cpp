/*
 * Keeps a block of recent-file actions inside a menu, backed by the entries that List stores in
 * the settings file. AddFile records a name through List and rebuilds the block. RebuildMenu first
 * removes the actions from the last build, then inserts one action per stored entry at position_,
 * with separators around them as Separator asks. inserted_ holds exactly the actions this object
 * put into the menu, so switching menus or rebuilding removes those and nothing else, and shown_
 * lists the file names in the same order. Without a settings file, no entries are built.
 */
#include "history_files.h"

#include <QAction>
#include <QMenu>

#include "message_boxes.h"
#include "settings_file.h"
#include "plain_text.h"

namespace qvx {

THistoryFiles::THistoryFiles(QObject* parent) : QObject(parent) {}

// The pop-up menu wins whenever it is set; QPointer turns to null once its menu is destroyed, so a
// destroyed pop-up falls back to menu_.
QMenu* THistoryFiles::TargetMenu() const { return popup_ ? popup_.data() : menu_.data(); }

void THistoryFiles::SetParentPopupMenu(QMenu* m) {
    // This runs while TargetMenu still returns the old menu, so the old items are taken out of the
    // menu that holds them.
    removeInserted();
    popup_ = m;
}

void THistoryFiles::SetParentMenu(QMenu* m) {
    removeInserted();
    menu_ = m;
    // Clamps the position to the new menu's action count, so a position of 5 in a 3-action menu
    // becomes 3 and the block goes at the end.
    if (m && position_ > m->actions().size()) position_ = int(m->actions().size());
}

void THistoryFiles::SetPosition(int p) {
    QMenu* m = menu_.data();
    // Our own inserted actions are not counted. For example, a menu of 5 actions, 2 of them ours,
    // accepts 0 to 3. Only menu_ is checked; with no menu_ any value is taken.
    if (m && (p < 0 || p > m->actions().size() - inserted_.size())) {
        ShowErrorMessage(QStringLiteral("Position out of range"));
        return;
    }
    position_ = p;
}

void THistoryFiles::AddFile(const QString& fileName) {
    if (!ini_) return;
    List.AddFile(*ini_, fileName);
    RebuildMenu();
}

void THistoryFiles::removeInserted() {
    for (QAction* a : inserted_) {
        if (QMenu* m = TargetMenu()) m->removeAction(a);
        // Deletion is deferred because a rebuild can start from an item's own triggered signal (a
        // click opens a file, which adds it and rebuilds).
        a->deleteLater();
    }
    inserted_.clear();
    shown_.clear();
}

void THistoryFiles::RebuildMenu() {
    QMenu* m = TargetMenu();
    if (!m) {
        ShowErrorMessage(QStringLiteral("ParentMenu not assigned"));
        return;
    }
    removeInserted();
    if (!ini_) return;
    const QList<THistoryEntry> entries = List.Entries(*ini_);
    auto insert = [&](QAction* a) {
        const QList<QAction*> items = m->actions();
        // Each new action goes after the ones already inserted, so entries keep their order. Past
        // the end of the menu it is appended.
        const int at = position_ + int(inserted_.size());
        if (at < items.size())
            m->insertAction(items[at], a);
        else
            m->addAction(a);
        inserted_ << a;
    };
    for (const THistoryEntry& e : entries) {
        // The top separator is added only before the first entry, so an empty list gets no
        // separators at all.
        if (inserted_.isEmpty() &&
            (Separator == TSeparatorStyle::sepTop || Separator == TSeparatorStyle::sepBoth)) {
            auto* sep = new QAction(m);
            sep->setSeparator(true);
            insert(sep);
        }
        auto* a = new QAction(e.Caption, m);
        a->setData(e.Key);
        a->setToolTip(PlainToolTip(e.FileName));
        const QString name = e.FileName;
        // The name is copied into the lambda because the entry list is local to this call.
        connect(a, &QAction::triggered, this, [this, a, name]() { emit OnClickHistoryItem(this, a, name); });
        insert(a);
        shown_ << e.FileName;
        emit OnCreateItem(this, a, e.FileName);
    }
    if (!inserted_.isEmpty() &&
        (Separator == TSeparatorStyle::sepBottom || Separator == TSeparatorStyle::sepBoth)) {
        auto* sep = new QAction(m);
        sep->setSeparator(true);
        insert(sep);
    }
}

} // namespace qvx
