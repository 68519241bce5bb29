// The preview window offscreen: its tool row, the way from sheet to sheet
// by buttons, the sheet box and keys, the zoom and the fits, and a new PDF
// shown in place of the old one.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QWheelEvent>

#include "report_preview.h"
#include "viewer_test_support.h"

using namespace qvx;

namespace {

// Converts UTF-8 source literals to QString, so the Cyrillic expected texts compare with the
// widgets' own texts.
QString U(const char* s) { return QString::fromUtf8(s); }

// A PDF of A4 sheets, each with its number.
QByteArray SheetsPdf(int sheets) {
    // The PDF is written into memory through a QBuffer, so the tests need no file on disk.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    for (int i = 1; i <= sheets; ++i) {
        // A new page is started before every sheet except the first, so a count of n gives n
        // pages.
        if (i > 1) writer.newPage();
        // Each sheet carries its own text, such as "Sheet 3" on the third. The last test reads
        // this back with getAllText.
        p.drawText(QPointF(500, 500), QStringLiteral("Sheet %1").arg(i));
    }
    // The painter is ended before returning, so the writer has finished the PDF data in out.
    p.end();
    return out;
}

class ReportPreviewTest : public ::testing::Test {
protected:
    // Each test gets a fresh 26-sheet preview, shown and exposed at 900 by 700. This gives the
    // scroll bar and the fits a real viewport to measure.
    void SetUp() override {
        test::EnsureApp();
        preview = std::make_unique<TReportPreview>(SheetsPdf(26));
        preview->resize(900, 700);
        preview->show();
        QApplication::setActiveWindow(preview.get());
        // If the window is never exposed, the assertion stops the test here rather than letting it
        // read an unlaid-out view.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
        // Pending events run first, so layout and the first zoom settle before any test reads the
        // state.
        QApplication::processEvents();
    }
    QPdfView* View() const { return preview->View(); }
    // The sheet the view itself takes for the current one.
    int ViewSheet() const { return View()->pageNavigator()->currentPage() + 1; }
    QString Counter() const { return preview->SheetCounter()->text(); }

    std::unique_ptr<TReportPreview> preview;
};

// Checks the texts and tooltips, and that every action has a visible button in the tool row. It
// also checks the start state and that print, page setup and close do their work.
TEST_F(ReportPreviewTest, ToolRowInRussian) {
    EXPECT_EQ(preview->windowTitle(), U("Предварительный просмотр"));
    EXPECT_EQ(preview->aPrint()->text(), U("Печать"));
    EXPECT_EQ(preview->aPageSetup()->text(), U("Страница"));
    EXPECT_EQ(preview->aFitWidth()->text(), U("По ширине"));
    EXPECT_EQ(preview->aFitPage()->text(), U("Страница целиком"));
    EXPECT_EQ(preview->aClose()->text(), U("Закрыть"));
    EXPECT_EQ(preview->aFirst()->toolTip(), U("Первый лист (Home)"));
    EXPECT_EQ(preview->aPrevious()->toolTip(), U("Предыдущий лист (PgUp)"));
    EXPECT_EQ(preview->aNext()->toolTip(), U("Следующий лист (PgDn)"));
    EXPECT_EQ(preview->aLast()->toolTip(), U("Последний лист (End)"));
    EXPECT_EQ(preview->aZoomIn()->toolTip(), U("Увеличить (Ctrl++)"));
    EXPECT_EQ(preview->aZoomOut()->toolTip(), U("Уменьшить (Ctrl+-)"));
    for (QAction* a : {preview->aPrint(), preview->aPageSetup(), preview->aFirst(), preview->aPrevious(),
                       preview->aNext(), preview->aLast(), preview->aZoomIn(), preview->aZoomOut(),
                       preview->aFitWidth(), preview->aFitPage(), preview->aClose()}) {
        QWidget* button = preview->ToolRow()->widgetForAction(a);
        ASSERT_NE(button, nullptr) << qPrintable(a->objectName());
        EXPECT_TRUE(button->isVisible()) << qPrintable(a->objectName());
    }
    // At start the counter shows sheet 1 of 26, the box ranges up to the sheet count, and fit
    // width is checked. Moves back are disabled on the first sheet.
    EXPECT_EQ(Counter(), U("Лист 1 из 26"));
    EXPECT_EQ(preview->SheetBox()->value(), 1);
    EXPECT_EQ(preview->SheetBox()->maximum(), 26);
    EXPECT_TRUE(preview->aFitWidth()->isChecked());
    EXPECT_FALSE(preview->aFitPage()->isChecked());
    EXPECT_FALSE(preview->aFirst()->isEnabled());
    EXPECT_FALSE(preview->aPrevious()->isEnabled());
    EXPECT_TRUE(preview->aNext()->isEnabled());

    // Print and page setup only emit signals. Each trigger must emit its signal exactly once.
    int prints = 0, setups = 0;
    QObject::connect(preview.get(), &TReportPreview::PrintRequested, [&] { ++prints; });
    QObject::connect(preview.get(), &TReportPreview::PageSetupRequested, [&] { ++setups; });
    preview->aPrint()->trigger();
    preview->aPageSetup()->trigger();
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(setups, 1);
    // Close rejects the dialog, so result() is Rejected and the window is hidden.
    preview->aClose()->trigger();
    EXPECT_EQ(preview->result(), int(QDialog::Rejected));
    EXPECT_FALSE(preview->isVisible());
}

TEST_F(ReportPreviewTest, FromSheetToSheet) {
    preview->aNext()->trigger();
    EXPECT_EQ(Counter(), U("Лист 2 из 26"));
    EXPECT_EQ(ViewSheet(), 2);
    preview->aLast()->trigger();
    EXPECT_EQ(Counter(), U("Лист 26 из 26"));
    EXPECT_EQ(ViewSheet(), 26);
    // The last sheet lies below the top, so going there must really scroll the view, not just
    // change the counter.
    EXPECT_GT(View()->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(preview->aNext()->isEnabled());
    EXPECT_FALSE(preview->aLast()->isEnabled());
    preview->aPrevious()->trigger();
    EXPECT_EQ(Counter(), U("Лист 25 из 26"));
    EXPECT_EQ(ViewSheet(), 25);
    preview->aFirst()->trigger();
    EXPECT_EQ(Counter(), U("Лист 1 из 26"));
    // Back on sheet 1, the view is at the very top again, with a scroll value of 0.
    EXPECT_EQ(View()->verticalScrollBar()->value(), 0);

    // A sheet by its number.
    QSpinBox* box = preview->SheetBox();
    box->setFocus();
    // The text is selected first so the typed digits replace the current number. Return then
    // commits 19 to the box.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("19"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(Counter(), U("Лист 19 из 26"));
    EXPECT_EQ(ViewSheet(), 19);
    // Out of range: the last one.
    preview->GoToSheet(40);
    EXPECT_EQ(preview->CurrentSheet(), 26);

    // Scrolled by the user, the counter follows the view.
    preview->GoToSheet(3);
    QScrollBar* bar = View()->verticalScrollBar();
    // Scrolling three page steps from sheet 3 bypasses the buttons. CurrentSheet and the counter
    // must therefore follow the view's navigator.
    bar->setValue(bar->value() + bar->pageStep() * 3);
    EXPECT_EQ(preview->CurrentSheet(), ViewSheet());
    EXPECT_GT(preview->CurrentSheet(), 3);
    EXPECT_EQ(Counter(), U("Лист %1 из 26").arg(preview->CurrentSheet()));
}

TEST_F(ReportPreviewTest, Keys) {
    // The keys go to the view itself, not to the tool row's shortcuts. PgDn twice from sheet 1
    // lands on sheet 3.
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_End);
    EXPECT_EQ(preview->CurrentSheet(), 26);
    EXPECT_EQ(ViewSheet(), 26);
    QTest::keyClick(View(), Qt::Key_Home);
    EXPECT_EQ(preview->CurrentSheet(), 1);
    QTest::keyClick(View(), Qt::Key_PageDown);
    QTest::keyClick(View(), Qt::Key_PageDown);
    EXPECT_EQ(preview->CurrentSheet(), 3);
    EXPECT_EQ(ViewSheet(), 3);
    QTest::keyClick(View(), Qt::Key_PageUp);
    EXPECT_EQ(preview->CurrentSheet(), 2);

    // Ctrl++ and Ctrl+-: from the fit to the next steps of the zoom.
    const double fit = preview->Zoom();
    QTest::keyClick(View(), Qt::Key_Plus, Qt::ControlModifier);
    // A manual zoom leaves fit mode for Custom and unchecks fit width. The current sheet must not
    // move.
    EXPECT_EQ(View()->zoomMode(), QPdfView::ZoomMode::Custom);
    EXPECT_DOUBLE_EQ(preview->Zoom(), PreviewZoomIn(fit));
    EXPECT_EQ(preview->ZoomLabel()->text(), ZoomPercentText(PreviewZoomIn(fit)));
    EXPECT_FALSE(preview->aFitWidth()->isChecked());
    EXPECT_EQ(preview->CurrentSheet(), 2) << "the zoom keeps the sheet";
    EXPECT_EQ(ViewSheet(), 2);
    QTest::keyClick(View(), Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(View(), Qt::Key_Minus, Qt::ControlModifier);
    // One step in and two out equals the step functions applied in that order, not necessarily a
    // return to fit.
    EXPECT_DOUBLE_EQ(preview->Zoom(), PreviewZoomOut(PreviewZoomOut(PreviewZoomIn(fit))));
    EXPECT_EQ(preview->CurrentSheet(), 2);

    // Ctrl and the wheel.
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        const QPointF at(100, 100);
        // A synthetic wheel event with a vertical angle delta of 120, one standard notch, is sent
        // straight to the viewport at (100, 100).
        QWheelEvent e(at, View()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(View()->viewport(), &e);
    };
    const double before = preview->Zoom();
    wheel(120, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(preview->Zoom(), PreviewZoomIn(before));
    wheel(-120, Qt::ControlModifier);
    // With Ctrl, one notch up and one notch down return to the same zoom.
    EXPECT_DOUBLE_EQ(preview->Zoom(), before);
    const int scrolled = View()->verticalScrollBar()->value();
    // A negative delta without Ctrl scrolls down and leaves the zoom unchanged.
    wheel(-120, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(preview->Zoom(), before) << "the wheel alone scrolls";
    EXPECT_GT(View()->verticalScrollBar()->value(), scrolled);
}

TEST_F(ReportPreviewTest, ZoomStepsAndFits) {
    preview->GoToSheet(5);
    // A zoom of 1.0 is shown as "100 %" in the zoom label.
    preview->SetZoom(1.0);
    EXPECT_EQ(preview->ZoomLabel()->text(), U("100 %"));
    // Twenty steps overshoot the range either way. The zoom must stop at the bound, and the
    // matching action is disabled there.
    for (int i = 0; i < 20; ++i) preview->ZoomIn();
    EXPECT_DOUBLE_EQ(preview->Zoom(), kPreviewMaxZoom);
    EXPECT_FALSE(preview->aZoomIn()->isEnabled());
    for (int i = 0; i < 20; ++i) preview->ZoomOut();
    EXPECT_DOUBLE_EQ(preview->Zoom(), kPreviewMinZoom);
    EXPECT_FALSE(preview->aZoomOut()->isEnabled());
    // Zooming keeps the view on sheet 5 through all forty steps.
    EXPECT_EQ(preview->CurrentSheet(), 5);
    EXPECT_EQ(ViewSheet(), 5);

    // The whole sheet: every sheet no higher than the view.
    preview->aFitPage()->trigger();
    EXPECT_EQ(View()->zoomMode(), QPdfView::ZoomMode::FitInView);
    EXPECT_TRUE(preview->aFitPage()->isChecked());
    EXPECT_FALSE(preview->aFitWidth()->isChecked());
    EXPECT_EQ(preview->CurrentSheet(), 5);
    EXPECT_EQ(ViewSheet(), 5);
    const QScrollBar* bar = View()->verticalScrollBar();
    // In fit-page mode no sheet is taller than the viewport. The scroll length for 26 sheets is
    // thus at most 26 viewport heights, plus 12 pixels of slack.
    EXPECT_LE(bar->maximum() + bar->pageStep(), 26 * View()->viewport()->height() + 12);
    const double whole = preview->Zoom();

    // As wide as the view: larger than the whole sheet in a wide window.
    preview->aFitWidth()->trigger();
    EXPECT_EQ(View()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    EXPECT_TRUE(preview->aFitWidth()->isChecked());
    // In a 900 by 700 window a portrait A4 sheet is height-bound. Fitting the width therefore
    // gives a larger zoom than fitting the whole sheet.
    EXPECT_GT(preview->Zoom(), whole);
    EXPECT_EQ(preview->CurrentSheet(), 5);
    EXPECT_EQ(ViewSheet(), 5);
}

TEST_F(ReportPreviewTest, ANewPdfKeepsTheSheetAsFarAsThereIsOne) {
    preview->GoToSheet(20);
    const QByteArray other = SheetsPdf(30);
    // The 30-sheet PDF still has a sheet 20, so the preview stays on it.
    preview->SetPdf(other);
    EXPECT_EQ(preview->Pdf(), other);
    EXPECT_EQ(preview->Document()->pageCount(), 30);
    EXPECT_EQ(Counter(), U("Лист 20 из 30"));
    EXPECT_EQ(ViewSheet(), 20);
    // With only 3 sheets, sheet 20 no longer exists and the preview lands on the last one.
    preview->SetPdf(SheetsPdf(3));
    EXPECT_EQ(Counter(), U("Лист 3 из 3"));
    // Page indexes start at 0, so index 2 is the third sheet, which reads "Sheet 3".
    EXPECT_EQ(preview->Document()->getAllText(2).text(), QStringLiteral("Sheet 3"));
    // Drawn again without trouble.
    preview->repaint();
    QApplication::processEvents();
}

} // namespace
