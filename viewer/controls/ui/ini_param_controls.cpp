/*
 * Loads values from a settings file into bound edits, check boxes and combo boxes, and writes back
 * only values that changed. For edits, a value counts as changed when its text is marked modified;
 * for the other controls, when it differs from the loaded value. Each control carries its own
 * section, key and default. LoadIniControls and SaveIniControls walk a widget tree and dispatch on
 * each control's class. Loading must come before saving, because it sets the baseline that saving
 * compares against.
 */
#include "ini_param_controls.h"

#include <QHBoxLayout>
#include <QLabel>

#include "settings_file.h"

namespace qvx {

TIniParamEdit::TIniParamEdit(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    label_ = new QLabel(label, this);
    edit_ = new QLineEdit(this);
    label_->setBuddy(edit_);
    lay->addWidget(label_);
    lay->addWidget(edit_);
}

void TIniParamEdit::TypeText(const QString& text) {
    edit_->setText(text);
    // Marking the text modified makes SaveIniEdit write it, as if the user had typed it.
    edit_->setModified(true);
}

TIniParamCheckBox::TIniParamCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {}

TIniParamComboBox::TIniParamComboBox(QWidget* parent) : QComboBox(parent) {}

void TIniParamComboBox::SetText(const QString& text) {
    if (isEditable()) {
        setEditText(text);
        return;
    }
    // A non-editable box changes only on an exact match with an entry; otherwise its previous
    // selection stays.
    const int i = findText(text, Qt::MatchExactly);
    if (i >= 0) setCurrentIndex(i);
}

void LoadIniEdit(TIniParamEdit* c, const TSettingsFile& ini) {
    c->Edit()->setText(ini.ReadString(c->IniSection, c->IniParamName, c->IniDefaultValue).trimmed());
    // Cleared after setText so that a freshly loaded value is not written back on save.
    c->Edit()->setModified(false);
}

void SaveIniEdit(TIniParamEdit* c, TSettingsFile& ini) {
    if (!c->Modified()) return;
    ini.WriteString(c->IniSection, c->IniParamName, c->Text().trimmed());
}

void LoadIniComboBox(TIniParamComboBox* c, const TSettingsFile& ini) {
    c->LoadedValue = ini.ReadString(c->IniSection, c->IniParamName, c->IniDefaultValue).trimmed();
    c->SetText(c->LoadedValue);
}

void SaveIniComboBox(TIniParamComboBox* c, TSettingsFile& ini) {
    if (c->Text() == c->LoadedValue) return;
    ini.WriteString(c->IniSection, c->IniParamName, c->Text().trimmed());
}

void LoadIniCheckBox(TIniParamCheckBox* c, const TSettingsFile& ini) {
    c->LoadedValue = ini.ReadBool(c->IniSection, c->IniParamName, c->DefaultValue);
    c->setChecked(c->LoadedValue);
}

void SaveIniCheckBox(TIniParamCheckBox* c, TSettingsFile& ini) {
    if (c->isChecked() == c->LoadedValue) return;
    ini.WriteBool(c->IniSection, c->IniParamName, c->isChecked());
}

namespace {

template <typename Fn>
void ForEachBound(QWidget* root, Fn fn) {
    // The root itself is checked, then every descendant that findChildren finds recursively.
    QList<QWidget*> all{root};
    all += root->findChildren<QWidget*>();
    for (QWidget* w : all) fn(w);
}

} // namespace

void LoadIniControls(QWidget* root, const TSettingsFile& ini) {
    ForEachBound(root, [&](QWidget* w) {
        // The TIniParamEdit wrapper matches here. Its inner QLineEdit is not a bound class, so it
        // passes all three casts without effect.
        if (auto* e = qobject_cast<TIniParamEdit*>(w)) LoadIniEdit(e, ini);
        else if (auto* cb = qobject_cast<TIniParamCheckBox*>(w)) LoadIniCheckBox(cb, ini);
        else if (auto* co = qobject_cast<TIniParamComboBox*>(w)) LoadIniComboBox(co, ini);
    });
}

void SaveIniControls(QWidget* root, TSettingsFile& ini) {
    // The changed fields go into the file in one write.
    ini.Update([root](TSettingsFile& f) {
        ForEachBound(root, [&](QWidget* w) {
            if (auto* e = qobject_cast<TIniParamEdit*>(w)) SaveIniEdit(e, f);
            else if (auto* cb = qobject_cast<TIniParamCheckBox*>(w)) SaveIniCheckBox(cb, f);
            else if (auto* co = qobject_cast<TIniParamComboBox*>(w)) SaveIniComboBox(co, f);
        });
    });
}

} // namespace qvx
