#include "message_boxes.h"

#include <QMessageBox>
#include <QPushButton>

#include "messages.h"

namespace qvx {

namespace {

class TQtMessageBoxes : public IMessageBoxes {
public:
    bool Show(QWidget* parent, const QString& caption, const QString& text, TMsgIcon icon,
              TMsgButtons buttons) override {
        QMessageBox box(parent);
        box.setWindowTitle(caption);
        box.setTextFormat(Qt::PlainText);
        box.setText(DisplayText(text));
        switch (icon) {
        case TMsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case TMsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        case TMsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case TMsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case TMsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        }
        QAbstractButton* yes = nullptr;
        switch (buttons) {
        case TMsgButtons::Ok:
            yes = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            break;
        case TMsgButtons::OkCancel:
            yes = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            box.setEscapeButton(box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole));
            break;
        case TMsgButtons::YesNo:
            yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
            box.setEscapeButton(box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole));
            break;
        }
        box.setDefaultButton(qobject_cast<QPushButton*>(yes));
        box.exec();
        return box.clickedButton() == yes;
    }
};

TQtMessageBoxes g_qtBoxes;
IMessageBoxes* g_boxes = nullptr;

} // namespace

IMessageBoxes& MessageBoxes() { return g_boxes ? *g_boxes : g_qtBoxes; }

void SetMessageBoxes(IMessageBoxes* boxes) { g_boxes = boxes; }

void ShowErrorMessage(const QString& text, QWidget* parent) {
    MessageBoxes().Show(parent, QString::fromUtf8(msg::kCaption), text, TMsgIcon::Error, TMsgButtons::Ok);
}

bool AskOkCancel(const QString& caption, const QString& text, QWidget* parent) {
    return MessageBoxes().Show(parent, caption, text, TMsgIcon::Question, TMsgButtons::OkCancel);
}

QString DisplayText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return t;
}

} // namespace qvx
