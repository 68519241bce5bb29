// Page work on PDF files, done with libqpdf (which reads any PDF: classic
// cross-reference tables as well as object and cross-reference streams).
// The overlay puts the pages of one file over the pages of another
// without rasterising either: page i of the overlay becomes a form drawn
// on top of page i of the base. Page selection keeps chosen pages.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qvx {

// Number of pages of a PDF file; -1 when its structure cannot be read.
int PdfPageCount(const QByteArray& pdf, QString* error = nullptr);

// The base with the overlay's pages drawn over its pages (page by page as
// far as both have pages). False, error set and out untouched when either
// file cannot be read.
bool OverlayPdfPages(const QByteArray& base, const QByteArray& overlay, QByteArray& out, QString* error = nullptr);

// One PDF of the pages of several, in their order (the document
// information of the first goes along). False, error set and out untouched
// when none is given or one cannot be read.
bool JoinPdfFiles(const QList<QByteArray>& parts, QByteArray& out, QString* error = nullptr);

// The scale the first page of a PDF is drawn at: the product of the first
// factors of the transforms its content sets before it paints anything (a
// browser's page drawn smaller when it shrank the document onto the
// paper). False when the file or its first page cannot be read or sets no
// transform before it paints.
bool PdfDrawingScale(const QByteArray& pdf, double& scale, QString* error = nullptr);

// The pages of a PDF file with the given numbers (from 1), in the given
// order. False, error set and out untouched when the file cannot be read,
// no page is given, or a number is missing from the file or given twice.
bool SelectPdfPages(const QByteArray& pdf, const QList<int>& pages, QByteArray& out, QString* error = nullptr);

} // namespace qvx
