// TfrmChooseRPform: the new-report wizard. Step 1 the rows (all, the
// flagged rows or a time range), step 2 the pages of the layout or a report
// form file, step 3 the report's name. Closes with OK on "Завершить".
#pragma once

#include <QDialog>
#include <QStringList>

#include "report_engine.h"
#include "report_layout.h"
#include "report_wizard_logic.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;

namespace qvx {

class TMyProfDateTimePicker;

class TfrmChooseRPform : public QDialog {
    Q_OBJECT
public:
    // layout: the archive's layout, or nullptr (a folder log: report form
    // files of formsDir); reportsDir: where the report will go.
    TfrmChooseRPform(const TCustomReportLayout* layout, const QString& formsDir, const QString& reportsDir,
                     QWidget* parent = nullptr);

    QLabel* lblStep() const { return lblStep_; }
    QLabel* lblNewDetails() const { return lblNewDetails_; }
    QRadioButton* rbAll() const { return rbAll_; }
    QRadioButton* rbSelection() const { return rbSelection_; }
    QRadioButton* rbInterval() const { return rbInterval_; }
    TMyProfDateTimePicker* cmbRPBDate() const { return bDate_; }
    TMyProfDateTimePicker* cmbRPEDate() const { return eDate_; }
    QWidget* pnlStepChooseMode() const { return pnlMode_; }
    QWidget* pnlStepBrowseForms() const { return pnlForms_; }
    QWidget* pnlStepBrowseReports() const { return pnlReports_; }
    QListWidget* clbRPtemplates() const { return clb_; }
    QListWidget* lvRPforms() const { return lv_; }
    QLineEdit* edtRepFileName() const { return edtName_; }
    QPushButton* btnPrev() const { return btnPrev_; }
    QPushButton* btnNext() const { return btnNext_; }
    QPushButton* btnCancel() const { return btnCancel_; }
    int Step() const { return steps_.Step(); }

    // The two date pickers' range and values (the data table's range).
    void SetRange(const QDateTime& begin, const QDateTime& end);

    // What was chosen.
    TReportRows Rows() const;
    QList<int> CheckedPages() const;   // indexes into the layout's pages, in list order
    QString SelectedForm() const;      // file name in the forms folder
    QString ReportName() const;
    QString ReportPath() const;        // ReportPathOf of the name

    // Handlers.
    void btnNextClick(int tag);
    void UpdateNextButton();
    // Fills the file list from the forms folder; false when it cannot be listed.
    bool lvRPformsAddFolder();

private:
    void showStep();

    const TCustomReportLayout* layout_;
    QString formsDir_, reportsDir_;
    TReportWizardSteps steps_;

    QLabel* lblStep_;
    QLabel* lblNewDetails_;
    QRadioButton* rbAll_;
    QRadioButton* rbSelection_;
    QRadioButton* rbInterval_;
    TMyProfDateTimePicker* bDate_;
    TMyProfDateTimePicker* eDate_;
    QWidget* pnlMode_;
    QWidget* pnlForms_;
    QWidget* pnlReports_;
    QListWidget* clb_;
    QListWidget* lv_;
    QLineEdit* edtName_;
    QPushButton* btnPrev_;
    QPushButton* btnNext_;
    QPushButton* btnCancel_;
};

} // namespace qvx
