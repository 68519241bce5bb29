// Controls bound to a key of the settings file. Each keeps the value it
// loaded, so that saving writes only what the user changed.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

class QLabel;

namespace qvx {

class TSettingsFile;

// A labelled edit box.
class TIniParamEdit : public QWidget {
    Q_OBJECT
public:
    explicit TIniParamEdit(const QString& label = QString(), QWidget* parent = nullptr);

    QString IniSection, IniParamName, IniDefaultValue;

    QLabel* EditLabel() const { return label_; }
    QLineEdit* Edit() const { return edit_; }
    QString Text() const { return edit_->text(); }
    // As the user types it (marks the text modified).
    void TypeText(const QString& text);
    bool Modified() const { return edit_->isModified(); }

private:
    QLabel* label_;
    QLineEdit* edit_;
};

class TIniParamCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TIniParamCheckBox(const QString& caption = QString(), QWidget* parent = nullptr);

    QString IniSection, IniParamName;
    bool DefaultValue = false;
    bool LoadedValue = false;
};

class TIniParamComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TIniParamComboBox(QWidget* parent = nullptr);

    QString IniSection, IniParamName, IniDefaultValue;
    QString LoadedValue;
    // The text shown (the edit text, or the selected entry's).
    QString Text() const { return currentText(); }
    void SetText(const QString& text);
};

void LoadIniEdit(TIniParamEdit* c, const TSettingsFile& ini);
void SaveIniEdit(TIniParamEdit* c, TSettingsFile& ini);
void LoadIniComboBox(TIniParamComboBox* c, const TSettingsFile& ini);
void SaveIniComboBox(TIniParamComboBox* c, TSettingsFile& ini);
void LoadIniCheckBox(TIniParamCheckBox* c, const TSettingsFile& ini);
void SaveIniCheckBox(TIniParamCheckBox* c, TSettingsFile& ini);

// Every bound control below root (root included), loaded or saved by its class.
void LoadIniControls(QWidget* root, const TSettingsFile& ini);
void SaveIniControls(QWidget* root, TSettingsFile& ini);

} // namespace qvx
