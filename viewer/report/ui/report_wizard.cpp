/*
 * Builds the three-step new-report wizard and keeps its buttons in step with a TReportWizardSteps
 * value. One panel per step is built up front, and showStep makes only the current one visible.
 * When a layout is given, step 2 shows its pages as a checkable list; otherwise it lists the .htm
 * form files of the forms folder. Back and Next both go through btnNextClick. Every edit, check or
 * selection re-evaluates whether Next is enabled. When a move does not show another step, the
 * report path is checked, an overwrite is confirmed, and the dialog is accepted.
 */
#include "report_wizard.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "date_time_picker.h"
#include "globals.h"
#include "message_boxes.h"
#include "report_naming.h"

namespace qvx {

namespace {

// Turns the UTF-8 literals of this file, the Cyrillic captions included, into QString.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Both pickers work in UTC, the same time spec that SetRange uses for their bounds.
TMyProfDateTimePicker* makePicker(QWidget* parent, const char* name) {
    auto* p = new TMyProfDateTimePicker(parent);
    p->setObjectName(QString::fromLatin1(name));
    p->setDisplayFormat(S("dd MMM yyyyг HH:mm:ss"));
    p->setTimeSpec(Qt::UTC);
    return p;
}

} // namespace

TfrmChooseRPform::TfrmChooseRPform(const TCustomReportLayout* layout, const QString& formsDir,
                                   const QString& reportsDir, QWidget* parent)
    : QDialog(parent), layout_(layout), formsDir_(formsDir), reportsDir_(reportsDir) {
    setObjectName(QStringLiteral("frmChooseRPform"));
    setWindowTitle(S("Формирование отчета"));
    // steps_ learns whether a layout exists before showStep at the end of the constructor first
    // asks it for a step.
    steps_.HasLayout = layout_ != nullptr;
    auto* main = new QVBoxLayout(this);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    top->setAutoFillBackground(true);
    top->setStyleSheet(QStringLiteral("#pnlTop { background: white; }"));
    auto* tl = new QVBoxLayout(top);
    auto* title = new QLabel(S("Создание нового отчета"), top);
    QFont bf = title->font();
    bf.setBold(true);
    title->setFont(bf);
    lblStep_ = new QLabel(top);
    lblStep_->setObjectName(QStringLiteral("lblStep"));
    tl->addWidget(title);
    tl->addWidget(lblStep_);
    main->addWidget(top);

    // Step 1: the rows.
    pnlMode_ = new QWidget(this);
    pnlMode_->setObjectName(QStringLiteral("pnlStepChooseMode"));
    auto* ml = new QGridLayout(pnlMode_);
    lblNewDetails_ = new QLabel(S("Создание нового отчета на основе данных файла :"), pnlMode_);
    // Followed by the log's file name, shown as it is.
    lblNewDetails_->setTextFormat(Qt::PlainText);
    lblNewDetails_->setObjectName(QStringLiteral("lblNewDetails"));
    lblNewDetails_->setWordWrap(true);
    // The label spans all four columns, as wide as the row of two labels and two pickers below it.
    ml->addWidget(lblNewDetails_, 0, 0, 1, 4);
    ml->addWidget(new QLabel(S("Вывести в отчет :"), pnlMode_), 1, 0, 1, 4);
    rbAll_ = new QRadioButton(S("Всю таблицу"), pnlMode_);
    rbAll_->setObjectName(QStringLiteral("rbAll"));
    rbAll_->setChecked(true);
    rbSelection_ = new QRadioButton(S("Выделенные строки"), pnlMode_);
    rbSelection_->setObjectName(QStringLiteral("rbSelection"));
    rbInterval_ = new QRadioButton(S("Интервал времени:"), pnlMode_);
    rbInterval_->setObjectName(QStringLiteral("rbInterval"));
    ml->addWidget(rbAll_, 2, 0, 1, 4);
    ml->addWidget(rbSelection_, 3, 0, 1, 4);
    ml->addWidget(rbInterval_, 4, 0, 1, 4);
    bDate_ = makePicker(pnlMode_, "cmbRPBDate");
    eDate_ = makePicker(pnlMode_, "cmbRPEDate");
    ml->addWidget(new QLabel(S("с"), pnlMode_), 5, 0);
    ml->addWidget(bDate_, 5, 1);
    ml->addWidget(new QLabel(S("по"), pnlMode_), 5, 2);
    ml->addWidget(eDate_, 5, 3);
    ml->setRowStretch(6, 1);
    main->addWidget(pnlMode_, 1);

    // Step 2: pages or a form file.
    pnlForms_ = new QWidget(this);
    pnlForms_->setObjectName(QStringLiteral("pnlStepBrowseForms"));
    auto* fl = new QVBoxLayout(pnlForms_);
    fl->addWidget(new QLabel(S("Выберите шаблон документа для формирования отчета :"), pnlForms_));
    clb_ = new QListWidget(pnlForms_);
    clb_->setObjectName(QStringLiteral("clbRPtemplates"));
    lv_ = new QListWidget(pnlForms_);
    lv_->setObjectName(QStringLiteral("lvRPforms"));
    lv_->setSortingEnabled(true);
    fl->addWidget(clb_);
    fl->addWidget(lv_);
    main->addWidget(pnlForms_, 1);

    // Step 3: the name.
    pnlReports_ = new QWidget(this);
    pnlReports_->setObjectName(QStringLiteral("pnlStepBrowseReports"));
    auto* rl = new QVBoxLayout(pnlReports_);
    rl->addWidget(new QLabel(S("Введите имя файла отчета :"), pnlReports_));
    edtName_ = new QLineEdit(pnlReports_);
    edtName_->setObjectName(QStringLiteral("edtRepFileName"));
    rl->addWidget(edtName_);
    auto* note = new QLabel(S("После нажатия кнопки \"Завершить\" новый отчет будет добавлен в папку отчетов"),
                            pnlReports_);
    note->setWordWrap(true);
    rl->addWidget(note);
    rl->addStretch(1);
    main->addWidget(pnlReports_, 1);

    auto* bl = new QHBoxLayout();
    bl->addStretch(1);
    btnPrev_ = new QPushButton(S("< &Назад"), this);
    btnPrev_->setObjectName(QStringLiteral("btnPrev"));
    btnNext_ = new QPushButton(S("&Далее >"), this);
    btnNext_->setObjectName(QStringLiteral("btnNext"));
    btnNext_->setDefault(true);
    btnCancel_ = new QPushButton(S("Отмена"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    bl->addWidget(btnPrev_);
    bl->addWidget(btnNext_);
    bl->addWidget(btnCancel_);
    main->addLayout(bl);
    resize(480, 360);

    // Only one of the two lists stays visible. Hiding lv_ matters, because UpdateNextButton counts
    // a selected file only while lv_ is not hidden.
    if (layout_) {
        for (const TTitleFileNamePair& p : layout_->Pages) {
            auto* item = new QListWidgetItem(p.PageTitle, clb_);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            // Each page starts checked or unchecked as the layout's Selected flag says, in the
            // layout's page order.
            item->setCheckState(p.Selected ? Qt::Checked : Qt::Unchecked);
        }
        lv_->hide();
    } else {
        clb_->hide();
        // When the folder cannot be listed, the error is shown but the dialog is still built, with
        // an empty file list.
        if (!lvRPformsAddFolder())
            MessageBoxes().Show(this, S("Регистратор"), S("Ошибка поиска шаблонов отчетов"), TMsgIcon::Error,
                                TMsgButtons::Ok);
    }

    // Back and Next share one handler and differ only in the tag passed on to steps_.Move: -1 for
    // Back, +1 for Next.
    connect(btnPrev_, &QPushButton::clicked, this, [this] { btnNextClick(-1); });
    connect(btnNext_, &QPushButton::clicked, this, [this] { btnNextClick(+1); });
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Checking a page, selecting a file or typing a name each re-evaluates whether Next is
    // enabled.
    connect(clb_, &QListWidget::itemChanged, this, [this] { UpdateNextButton(); });
    connect(lv_, &QListWidget::itemSelectionChanged, this, [this] { UpdateNextButton(); });
    connect(edtName_, &QLineEdit::textChanged, this, [this] { UpdateNextButton(); });
    // Called last, after the lists are filled and the signals connected, so that the first state
    // of Next reflects the initial checks.
    showStep();
}

bool TfrmChooseRPform::lvRPformsAddFolder() {
    lv_->clear();
    QDir dir(formsDir_);
    // An empty formsDir is refused explicitly, because a QDir built from an empty string refers to
    // the current directory.
    if (formsDir_.isEmpty() || !dir.exists() || !dir.isReadable()) return false;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        // Only the "htm" suffix is kept, in any letter case: "a.HTM" is listed, but "a.html" is
        // not.
        if (fi.suffix().toLower() != QLatin1String("htm")) continue;
        lv_->addItem(fi.fileName());
    }
    return true;
}

void TfrmChooseRPform::SetRange(const QDateTime& begin, const QDateTime& end) {
    for (TMyProfDateTimePicker* p : {bDate_, eDate_}) {
        // The range is widened by a day on each side. A begin at 10:00 on some day gives a minimum
        // of 00:00 on the day before, and an end gives a maximum of 23:59:59 on the day after.
        // Both pickers get the bounds before their values are set.
        p->setMinimumDateTime(QDateTime(begin.date().addDays(-1), QTime(0, 0), Qt::UTC));
        p->setMaximumDateTime(QDateTime(end.date().addDays(1), QTime(23, 59, 59), Qt::UTC));
    }
    bDate_->SetDateTime(begin);
    eDate_->SetDateTime(end);
}

TReportRows TfrmChooseRPform::Rows() const {
    TReportRows r;
    // Interval wins over Selection, and All is the fallback when neither is checked.
    r.Choice = rbInterval_->isChecked()    ? TRowChoice::Interval
               : rbSelection_->isChecked() ? TRowChoice::Selection
                                           : TRowChoice::All;
    // Begin and End are filled whatever was chosen, so a caller reads them only for Interval.
    r.Begin = bDate_->dateTime();
    r.End = eDate_->dateTime();
    return r;
}

QList<int> TfrmChooseRPform::CheckedPages() const {
    QList<int> list;
    for (int i = 0; i < clb_->count(); ++i)
        if (clb_->item(i)->checkState() == Qt::Checked) list << i;
    return list;
}

QString TfrmChooseRPform::SelectedForm() const {
    const QList<QListWidgetItem*> sel = lv_->selectedItems();
    // Only the first selected item counts, and an empty string means that no form is selected.
    return sel.isEmpty() ? QString() : sel.first()->text();
}

QString TfrmChooseRPform::ReportName() const { return edtName_->text(); }

// Empty when ReportPathOf rejects the name, which btnNextClick reports as an invalid file name.
QString TfrmChooseRPform::ReportPath() const { return ReportPathOf(reportsDir_, edtName_->text()); }

void TfrmChooseRPform::UpdateNextButton() {
    steps_.AnyChecked = !CheckedPages().isEmpty();
    // The hidden check keeps a stale selection in lv_ from enabling Next in layout mode.
    steps_.FileSelected = !lv_->isHidden() && !lv_->selectedItems().isEmpty();
    steps_.Name = edtName_->text();
    btnNext_->setEnabled(steps_.NextEnabled());
}

void TfrmChooseRPform::showStep() {
    // Steps 0, 1 and 2 match the rows, forms and name panels.
    const int step = steps_.Step();
    lblStep_->setText(TReportWizardSteps::StepCaption(step));
    btnPrev_->setEnabled(steps_.PrevEnabled());
    pnlMode_->setVisible(step == 0);
    pnlForms_->setVisible(step == 1);
    pnlReports_->setVisible(step == 2);
    btnNext_->setText(steps_.NextCaption());
    UpdateNextButton();
    // On the last step, focus goes to the name so that it can be typed at once.
    if (step == 2) edtName_->setFocus();
}

void TfrmChooseRPform::btnNextClick(int tag) {
    // Shown means that steps_ moved to another step, so only the display changes. Any other result
    // is taken as finishing.
    if (steps_.Move(tag) == TReportWizardSteps::TMove::Shown) {
        showStep();
        return;
    }
    const QString path = ReportPath();
    if (path.isEmpty()) {
        ShowErrorMessage(S("Неверное имя файла отчета"), this);
        return;
    }
    // When a file of that name already exists, answering No leaves the dialog open on the name
    // step.
    if (QFileInfo::exists(path) &&
        !MessageBoxes().Show(this, S("Предупреждение"),
                             S("Файл с таким именем уже существует в каталоге отчетов\r\nПерезаписать его ?"),
                             TMsgIcon::Question, TMsgButtons::YesNo))
        return;
    accept();
}

} // namespace qvx
