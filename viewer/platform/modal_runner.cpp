/*
 * Sends each modal dialog to an installed runner, or to QDialog::exec when none is set.
 */
#include "modal_runner.h"

#include <QDialog>

namespace qvx {

namespace {
TModalRunner& Runner() {
    static TModalRunner r;
    return r;
}
} // namespace

int RunModal(QDialog* dialog) {
    if (Runner()) return Runner()(dialog);
    return dialog->exec();
}

void SetModalRunner(TModalRunner runner) { Runner() = std::move(runner); }

} // namespace qvx
