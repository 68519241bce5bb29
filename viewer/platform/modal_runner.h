// Every modal dialog of the program is run through RunModal, so that a test
// can drive the dialog and answer it instead of blocking on it.
#pragma once

#include <functional>

class QDialog;

namespace qvx {

using TModalRunner = std::function<int(QDialog*)>;

// Shows the dialog modally and returns its result (QDialog::exec unless a
// runner is installed).
int RunModal(QDialog* dialog);
// Installs a runner (an empty one restores QDialog::exec).
void SetModalRunner(TModalRunner runner);

} // namespace qvx
