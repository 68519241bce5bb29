/*
 * Makes labels and tool tips show texts literally, so Qt does not take them for rich text.
 */
#include "plain_text.h"

#include <QLabel>
#include <QTextDocument>

namespace qvx {

void SetPlainText(QLabel* label) {
    label->setTextFormat(Qt::PlainText);
}

QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text)) return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace qvx
