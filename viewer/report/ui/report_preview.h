// The preview window of a printed report: its sheets in a column under a
// tool row with printing, page setup, the way from sheet to sheet and the
// zoom.
#pragma once

#include <QByteArray>
#include <QDialog>

#include "preview_layout.h"

class QAction;
class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;
class QSpinBox;
class QToolBar;

namespace qvx {

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    TReportPreview(const QByteArray& pdf, QWidget* parent = nullptr);
    ~TReportPreview() override;

    QPdfView* View() const { return view_; }
    QPdfDocument* Document() const { return doc_; }
    // The shown PDF.
    const QByteArray& Pdf() const { return pdf_; }
    // Shows another PDF (the same report on a new page setup), on the same
    // sheet as far as there is one, at the same zoom.
    void SetPdf(const QByteArray& pdf);

    // The tool row.
    QToolBar* ToolRow() const { return tools_; }
    QAction* aPrint() const { return print_; }
    QAction* aPageSetup() const { return pageSetup_; }
    QAction* aFirst() const { return first_; }
    QAction* aPrevious() const { return previous_; }
    QAction* aNext() const { return next_; }
    QAction* aLast() const { return last_; }
    QAction* aZoomIn() const { return zoomIn_; }
    QAction* aZoomOut() const { return zoomOut_; }
    QAction* aFitWidth() const { return fitWidth_; }
    QAction* aFitPage() const { return fitPage_; }
    QAction* aClose() const { return close_; }
    QSpinBox* SheetBox() const { return sheetBox_; }
    QLabel* SheetCounter() const { return counter_; }
    QLabel* ZoomLabel() const { return zoomLabel_; }

    // The current sheet, from 1; the number of sheets.
    int CurrentSheet() const { return current_ + 1; }
    int SheetCount() const;
    // Shows a sheet (from 1) from its top.
    void GoToSheet(int sheet);
    // The zoom the current sheet is shown at.
    double Zoom() const;
    void ZoomIn();
    void ZoomOut();
    void SetZoom(double zoom);
    void FitWidth();
    void FitPage();

Q_SIGNALS:
    // "Печать": the owner prints the shown PDF.
    void PrintRequested();
    // "Страница": the owner runs the page setup and gives a new PDF.
    void PageSetupRequested();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    TPreviewColumn column() const;
    // Applies a new zoom or fit and keeps the current place in the sheet.
    void rezoom(TPreviewFit fit, double zoom);
    void followScroll();
    void updateTools();

    QByteArray pdf_;
    QBuffer* buffer_ = nullptr;
    QPdfDocument* doc_ = nullptr;
    QPdfView* view_ = nullptr;
    QToolBar* tools_ = nullptr;
    QAction *print_ = nullptr, *pageSetup_ = nullptr, *first_ = nullptr, *previous_ = nullptr, *next_ = nullptr,
            *last_ = nullptr, *zoomIn_ = nullptr, *zoomOut_ = nullptr, *fitWidth_ = nullptr, *fitPage_ = nullptr,
            *close_ = nullptr;
    QSpinBox* sheetBox_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    double screenPixelsPerPoint_ = 96.0 / 72.0;
    int current_ = 0;
    // Set while the preview itself moves the view.
    bool moving_ = false;
};

} // namespace qvx
