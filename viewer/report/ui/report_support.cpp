#include "report_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

#include "bar_chart.h"
#include "chart_picture.h"
#include "data_chart.h"
#include "data_chart_page.h"
#include "frame_table.h"
#include "grid_filter_frame.h"
#include "main_window.h"
#include "main_window_logic.h"
#include "message_boxes.h"
#include "messages.h"
#include "modal_runner.h"
#include "my_string_grid.h"
#include "report_builder.h"
#include "report_naming.h"
#include "report_window.h"
#include "report_wizard.h"
#include "report_wizard_logic.h"
#include "simple_table.h"
#include "xsl_progress.h"

namespace qvx {

namespace {

// The frame tables of the window: rows, shown columns, the selection.
TReportTableAccess accessOf(TfrmVadIdidev* w) {
    TReportTableAccess a;
    auto frame = [w](int table) { return table == 1 ? w->RstGridFilter() : w->DataGridFilter(); };
    a.Table = [frame](int table) -> const TFrameTable* {
        TfrmGridFilter* f = frame(table);
        return f ? &f->Table() : nullptr;
    };
    a.ColumnVisible = [frame](int table, int col) {
        TfrmGridFilter* f = frame(table);
        return !f || !f->DataGrid() || f->DataGrid()->ColWidth(col) > 0;
    };
    a.HasSelection = [frame] {
        TfrmGridFilter* f = frame(0);
        return f && f->CurrentRow() != f->AnchorRow();
    };
    return a;
}

// A picture that could not be written: the file, and the system's reason
// (when there is one) on its own line.
QString writeFailed(const QString& path, const QString& reason) {
    return QStringLiteral("Ошибка записи файла ") + path + (reason.isEmpty() ? QString() : QStringLiteral("\n\r") + reason);
}

// The charts of the main window as report pictures.
class TWindowPictures : public IReportPictures {
public:
    explicit TWindowPictures(TfrmVadIdidev* w) : w_(w) {}

    bool SaveDataChart(const QString& path, int width, int height, QString* error) override {
        auto* page = w_->findChild<TDataChartPage*>();
        if (!page || !page->DataChart()) {
            if (error) *error = QStringLiteral("Нет графика оперативных данных");
            return false;
        }
        QString reason;
        if (SaveDataChartPicture(page->DataChart(), path, width, height, &reason)) return true;
        if (error) *error = writeFailed(path, reason);
        return false;
    }

    int SaveLongTermCharts(const QString& name, const QString& path, int width, int height, QString* error) override {
        int saved = 0;
        for (TfrmSimpleTable* f : w_->LongTermFrames()) {
            if (!f || f->TableName != name) continue;
            bool ok = false;
            QString reason;
            SaveChartPicture(f->LDChart(), path, height, width, &ok, &reason);
            if (!ok) {
                if (error) *error = writeFailed(path, reason);
                return -1;
            }
            ++saved;
        }
        return saved;
    }

    QList<TLegendEntry> Legend() const override {
        auto* page = w_->findChild<TDataChartPage*>();
        return page ? page->LegendEntries() : QList<TLegendEntry>();
    }

private:
    TfrmVadIdidev* w_;
};

void showStandardError(const QString& text, QWidget* parent) {
    MessageBoxes().Show(parent, QString::fromUtf8(msg::kCaption), text, TMsgIcon::Error, TMsgButtons::Ok);
}

} // namespace

TfrmHTMLReport* ShowReportWindow(TfrmVadIdidev* window) {
    auto* rw = qobject_cast<TfrmHTMLReport*>(window->ReportWindow());
    if (!rw || rw->isHidden()) {
        window->aReport()->setProperty("tag", 0);
        window->aReportExecute();
        rw = qobject_cast<TfrmHTMLReport*>(window->ReportWindow());
        if (rw && !rw->isHidden()) window->setWindowTitle(ReportCaption(rw->LocationName()));
    }
    return rw;
}

void InstallReports(TfrmVadIdidev* window) {
    window->SetReportWindowFactory([](TfrmVadIdidev* w) -> QWidget* {
        auto* rw = new TfrmHTMLReport(w->Settings(), w->Paths(), w);
        // A report given to the browser: the caption names it and the
        // buttons act on it at once (a print waits for its load); loaded,
        // the caption takes its title.
        const auto follow = [w](const QString& location) {
            w->setWindowTitle(ReportCaption(location));
            w->UpdateActions();
        };
        QObject::connect(rw, &TfrmHTMLReport::NavigateStarted, w, follow);
        QObject::connect(rw, &TfrmHTMLReport::NavigateComplete, w, follow);
        return rw;
    });
    auto withWindow = [window](void (TfrmHTMLReport::*fn)()) {
        return [window, fn] {
            if (auto* rw = qobject_cast<TfrmHTMLReport*>(window->ReportWindow())) (rw->*fn)();
        };
    };
    QObject::connect(window->aReportNew(), &QAction::triggered, window, [window] { BuildReport(window); });
    // Switched to the reports: the caption names the shown report.
    QObject::connect(window->aReport(), &QAction::triggered, window, [window] {
        auto* rw = qobject_cast<TfrmHTMLReport*>(window->ReportWindow());
        if (rw && !rw->isHidden()) window->setWindowTitle(ReportCaption(rw->LocationName()));
    });
    QObject::connect(window->aReportPageSetup(), &QAction::triggered, window,
                     withWindow(&TfrmHTMLReport::PageSetup));
    QObject::connect(window->aReportPreview(), &QAction::triggered, window,
                     withWindow(&TfrmHTMLReport::PrintPreview));
    QObject::connect(window->aReportPrint(), &QAction::triggered, window, withWindow(&TfrmHTMLReport::Print));
}

bool BuildReport(TfrmVadIdidev* window) {
    // No log open (none yet, or the last open failed): nothing to report on.
    if (window->LogPath().isEmpty()) return false;
    TLogDocument& doc = window->Document();
    const TReportTableAccess access = accessOf(window);
    const QString reportsDir = ReportsDir(window->Settings(), window->Paths());
    const QString formsDir = ReportFormsDir(window->Settings(), window->Paths());
    QDir().mkpath(reportsDir);
    const std::unique_ptr<TCustomReportLayout> layout = ReadReportLayout(doc);
    // A layout that cannot be read offers no pages: the reader says why.
    if (layout && !layout->ReadError.isEmpty()) {
        ShowErrorMessage(layout->ReadError, window);
        return false;
    }
    // A layout that sign.txt lists with another digest offers no pages.
    if (layout && layout->Refused) {
        ShowErrorMessage(QString::fromUtf8(msg::kReportPageRefused) + layout->FileName, window);
        return false;
    }
    // A layout that sign.txt lists and the log lacks offers none either.
    if (layout && layout->Missing) {
        ShowErrorMessage(QString::fromUtf8(msg::kListedMembersMissing) + QStringLiteral("\n\r") + layout->FileName,
                         window);
        return false;
    }

    // The report's style sheet process starts while the wizard is shown.
    TXslProgressRunner xsl(window);
    TfrmChooseRPform wizard(layout.get(), formsDir, reportsDir, window);
    wizard.setFont(window->font());
    wizard.lblNewDetails()->setText(wizard.lblNewDetails()->text() + QStringLiteral("\r\n\r\n") +
                                    QFileInfo(doc.LogPath()).fileName());
    if (access.HasSelection()) wizard.rbSelection()->setChecked(true);
    if (TfrmGridFilter* f = window->DataGridFilter()) wizard.SetRange(f->RangeBegin(), f->RangeEnd());
    wizard.edtRepFileName()->setText(MakeReportName(doc.RootXml(), doc.PribXml(), reportsDir));
    TReportTagHandler handler(doc, window->Paths());
    TReportRequest request;
    // The tables go into the report as shown, the chart as on screen: when
    // that is less than the report asks for, the user is told so and may go
    // back to the wizard.
    for (;;) {
        if (RunModal(&wizard) != QDialog::Accepted) return false;
        request.ReportPath = wizard.ReportPath();
        request.Layout = layout.get();
        request.ChosenPages = wizard.CheckedPages();
        request.FormsDir = formsDir;
        request.FormFile = wizard.SelectedForm();
        QString text;
        // A form that cannot be read is reported by the build itself.
        if (!ReportPageText(handler, request, text)) break;
        auto shown = [](const TFrameTable* t) {
            TShownPeriod p;
            if (t && t->Loaded()) p = {true, t->WindowBegin(), t->WindowEnd()};
            return p;
        };
        // The chart is drawn from every load of the data table.
        const TShownPeriod data = shown(access.Table(0)), overloads = shown(access.Table(1));
        TfrmGridFilter* f = window->DataGridFilter();
        const QStringList missing =
            layout ? MissingReportFiles(doc, *layout, request.ChosenPages, text) : QStringList();
        const QString warning = ReportCoverageWarning(ReportSourcesOf(text), wizard.Rows(), data, overloads, data,
                                                      f ? f->RangeBegin() : QDateTime(), f ? f->RangeEnd() : QDateTime(),
                                                      missing);
        if (warning.isEmpty() ||
            MessageBoxes().Show(window, QStringLiteral("Предупреждение"), warning, TMsgIcon::Warning, TMsgButtons::YesNo))
            break;
    }

    TReportTable data, rst;
    data.Table = access.Table(0);
    data.ColumnVisible = [access](int c) { return access.ColumnVisible(0, c); };
    rst.Table = access.Table(1);
    rst.ColumnVisible = [access](int c) { return access.ColumnVisible(1, c); };
    handler.SetTables(data, rst);
    handler.SetRows(wizard.Rows());
    TWindowPictures pictures(window);
    handler.SetPictures(&pictures);
    // The style sheets run with the window served, and may be cancelled.
    handler.SetXslRunner(&xsl);

    const TReportBuildResult r = BuildReportFile(handler, request);
    if (r.Cancelled) return false;
    if (!r.Ok) {
        showStandardError(r.Error, window);
        return false;
    }
    if (TfrmHTMLReport* rw = ShowReportWindow(window)) {
        rw->FillReportList();
        rw->Navigate(request.ReportPath);
    }
    // Parts left out of the report: the stopped style sheets in one box,
    // each named on a line of its own with what stopped it, then the others.
    for (const QString& w : r.Warnings)
        MessageBoxes().Show(window, QString::fromUtf8(msg::kCaption), w, TMsgIcon::Warning, TMsgButtons::Ok);
    return true;
}

} // namespace qvx
