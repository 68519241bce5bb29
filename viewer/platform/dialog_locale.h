// Qt's own dialogs in the viewer's language. Qt's Russian catalogues give
// their texts (InstallQtTranslations); what a file dialog lists comes from
// elsewhere: the type of a file from the MIME database and its date from
// the system's locale. The model here writes both as the viewer does.
#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <QString>

class QFileDialog;

namespace qvx {

// A file dialog's list (over its QFileSystemModel) with the type and the
// date of each entry in the viewer's language, whatever the system's
// locale: a folder is «Папка» (the Qt text of its catalogue, or the
// viewer's own), a file's type the Russian name the system's MIME database
// gives it (its own name where it has none), the date as the viewer writes
// dates («16.12.2026 10:30»).
class TViewerFileModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct TType {
        qint64 Modified = 0;
        QString Text;
    };
    mutable QHash<QString, TType> types_;  // by path, read once per change of the file
};

// Puts the model on a file dialog made of Qt's widgets that has none (set
// before the dialog selects anything: a new model drops the selection).
void UseViewerFileModel(QFileDialog* dialog);

// Every file dialog of Qt's widgets the program shows from now on (as the
// print dialog's) gets the model as it is first shown, unless it has a
// model of its own. Needs the application object; installed once.
void InstallDialogLocale();

// The Russian name of a MIME type (as the system's database gives it, in
// mime/TYPE.xml of the data folders), or its own comment without one.
QString RussianMimeComment(const QString& mimeName, const QString& fallback);

} // namespace qvx
