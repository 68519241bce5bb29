// The information rows the open dialog shows for the selected log, read with
// a document of its own (never the open log's).
#pragma once

#include <QList>
#include <QString>

#include "log_document.h"

namespace qvx {

inline constexpr int kPreviewRows = 8;

// Row i for child i (0 to 7) of the root element: its text and its val
// attribute; a child without text leaves its row empty. An archive (by
// archiveMask) gives its first member matching rootMask; a root file (by
// rootMask) is read as it is. Anything else, or any error: no rows.
QList<TInfoRow> PreviewRows(const QString& path, const QString& archiveMask, const QString& rootMask);

} // namespace qvx
