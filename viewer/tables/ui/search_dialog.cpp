/*
 * Searches one column of a frame's table for the next row whose value lies in a range or matches a
 * mask, then moves the frame's selection there. Setup binds the dialog to a frame and a column and
 * shows either the range fields or the mask field, depending on the column kind. The search button
 * restarts from row 1, and the next button continues from the position the TColumnSearch keeps.
 * The dialog deletes itself when it closes, so holders of a pointer to it need a guarded pointer.
 */
#include "search_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "grid_filter_frame.h"
#include "message_boxes.h"
#include "my_string_grid.h"
#include "plain_text.h"

namespace qvx {

namespace {
// Marks a field as rejected with a red base colour, or restores the style's standard base colour;
// the "red" property records the state on the widget.
void SetRed(QLineEdit* e, bool red) {
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, red ? QColor(Qt::red) : e->style()->standardPalette().color(QPalette::Base));
    e->setPalette(pal);
    e->setProperty("red", red);
}
} // namespace

TfrmSearch::TfrmSearch(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSearch"));
    // Deleted on close, so no plain pointer to the dialog may outlive its closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Поиск значения в столбце таблицы"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* l = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout();
    titleRow->addWidget(new QLabel(QStringLiteral("Столбец :"), this));
    lblTitle_ = new QLabel(this);
    // The column's parameter, as the log writes it.
    SetPlainText(lblTitle_);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle_->font();
    bold.setBold(true);
    lblTitle_->setFont(bold);
    titleRow->addWidget(lblTitle_, 1);
    l->addLayout(titleRow);

    pnlAnalog_ = new QWidget(this);
    pnlAnalog_->setObjectName(QStringLiteral("pnlAnalog"));
    auto* al = new QHBoxLayout(pnlAnalog_);
    edtMin_ = new QLineEdit(pnlAnalog_);
    edtMin_->setObjectName(QStringLiteral("edtMIN"));
    edtMax_ = new QLineEdit(pnlAnalog_);
    edtMax_->setObjectName(QStringLiteral("edtMax"));
    al->addWidget(new QLabel(QStringLiteral("Значение от"), pnlAnalog_));
    al->addWidget(edtMin_);
    al->addWidget(new QLabel(QStringLiteral("до"), pnlAnalog_));
    al->addWidget(edtMax_);
    l->addWidget(pnlAnalog_);

    pnlDigital_ = new QWidget(this);
    pnlDigital_->setObjectName(QStringLiteral("pnlDigital"));
    auto* dl = new QHBoxLayout(pnlDigital_);
    edtMask_ = new QLineEdit(pnlDigital_);
    edtMask_->setObjectName(QStringLiteral("edtMASK"));
    dl->addWidget(new QLabel(QStringLiteral("Маска : "), pnlDigital_));
    dl->addWidget(edtMask_);
    l->addWidget(pnlDigital_);

    auto* buttons = new QHBoxLayout();
    auto* btnSearch = new QPushButton(QStringLiteral("Найти"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    auto* btnAgain = new QPushButton(QStringLiteral("Следующее"), this);
    btnAgain->setObjectName(QStringLiteral("btnAgain"));
    auto* btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnSearch);
    buttons->addWidget(btnAgain);
    buttons->addWidget(btnClose);
    l->addLayout(buttons);
    connect(btnSearch, &QPushButton::clicked, this, [this]() { btnSearchClick(); });
    connect(btnAgain, &QPushButton::clicked, this, [this]() { btnAgainClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // Typing in a bound field clears its red mark; each lambda captures its own field, so an edit
    // clears only that field.
    for (QLineEdit* e : {edtMin_, edtMax_})
        connect(e, &QLineEdit::textEdited, this, [e](const QString&) { SetRed(e, false); });
    // Rows count from 1 here, with the table's row 0 as the header (see the row - 1 used when
    // scrolling), so a search starts at the first data row.
    search_.NextRow = 1;
}

// Leaves NextRow as it is, so Next continues from the previous position; Search restarts it. Both
// bounds start as the current cell's text, giving a range of just that value.
void TfrmSearch::Setup(TfrmGridFilter* frame, int column, int kind, const QString& title, const QString& cell) {
    frame_ = frame;
    search_.Column = column;
    search_.Kind = kind;
    lblTitle_->setText(title);
    const bool analog = kind == kColumnAnalog;
    pnlAnalog_->setVisible(analog);
    // The hidden panel is disabled as well, so its fields take no input.
    pnlAnalog_->setEnabled(analog);
    pnlDigital_->setVisible(!analog);
    pnlDigital_->setEnabled(!analog);
    edtMin_->setText(cell);
    edtMax_->setText(cell);
}

void TfrmSearch::btnSearchClick() {
    search_.NextRow = 1;
    btnAgainClick();
}

void TfrmSearch::btnAgainClick() {
    // Before Setup there is no frame to search.
    if (!frame_) return;
    if (search_.Kind == kColumnAnalog) {
        bool badL = false, badU = false;
        // SetBounds reports each bad bound through its flag; the bad fields are marked red and no
        // search runs. Only typing in a field clears its mark.
        if (!search_.SetBounds(edtMin_->text(), edtMax_->text(), &badL, &badU)) {
            if (badL) SetRed(edtMin_, true);
            if (badU) SetRed(edtMax_, true);
            return;
        }
    } else {
        // The mask is read on every step, so a change made between presses of Next applies to the
        // rows that follow.
        search_.Mask = edtMask_->text();
    }
    const int row = search_.FindNext(frame_->Table());
    // A negative row means there is no further match: an information box appears and the selection
    // stays where it was.
    if (row < 0) {
        MessageBoxes().Show(this, QStringLiteral("Поиск"), QStringLiteral("Поиск завершен"), TMsgIcon::Information,
                            TMsgButtons::Ok);
        return;
    }
    frame_->SelectCell(search_.Column, row);
    TMyStringGrid* g = frame_->DataGrid();
    // The grid's model rows exclude the header row, so table row r is model row r - 1; a match in
    // table row 5 scrolls to model row 4.
    g->scrollTo(g->model()->index(row - 1, search_.Column));
}

} // namespace qvx
