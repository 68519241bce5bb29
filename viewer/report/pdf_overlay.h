// Puts the pages of one PDF file over the pages of another without
// rasterising either: page i of the overlay becomes a form drawn on top of
// page i of the base, written as an incremental update of the base file.
// Handles files with classic cross-reference tables (as the browser and
// the Qt PDF writer write them); anything else is refused with an error.
#pragma once

#include <QByteArray>
#include <QString>

namespace qvx {

// Number of pages of a PDF file; -1 when its structure cannot be read.
int PdfPageCount(const QByteArray& pdf, QString* error = nullptr);

// The base with the overlay's pages drawn over its pages (page by page as
// far as both have pages). False, error set and out untouched when either
// file cannot be read.
bool OverlayPdfPages(const QByteArray& base, const QByteArray& overlay, QByteArray& out, QString* error = nullptr);

} // namespace qvx
