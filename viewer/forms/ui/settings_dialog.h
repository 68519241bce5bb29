// TfrmSettings: the settings dialog. Its fields are INI-bound controls that
// load themselves from the settings file and write back only what the user
// changed; the four cell colours are written at once when picked.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QFrame;
class QTabWidget;

namespace qvx {

class TSettingsFile;
class TIniParamCheckBox;
class TIniParamComboBox;
class TIniParamEdit;

class TfrmSettings : public QDialog {
    Q_OBJECT
public:
    using TColors = std::array<quint32, 4>;
    // Picks a colour, starting from the given one; nothing when cancelled.
    using TColorPicker = std::function<std::optional<QColor>(const QColor&, QWidget*)>;

    // colors: the current cell colours, changed at once by a pick.
    TfrmSettings(TSettingsFile& settings, TColors& colors, const QFont& font, QWidget* parent = nullptr);

    // Loads every bound field and fills the font list.
    void LoadFields();
    // Saves every bound field (only what changed).
    void SaveFields();

    void SetColorPicker(TColorPicker p) { picker_ = std::move(p); }
    // Colour field tag 1..4: what a release over its shape or its "..." does.
    void ChooseColor(int tag);

    QTabWidget* PageControl() const { return pages_; }
    TIniParamEdit* EdConverter() const { return edConverter_; }
    TIniParamCheckBox* CbAskForExit() const { return cbAskForExit_; }
    TIniParamCheckBox* CbShowAdditional() const { return cbShowAdditional_; }
    TIniParamComboBox* CmbFonts() const { return cmbFonts_; }
    TIniParamEdit* EdFontSize() const { return edFontSize_; }
    QFrame* Shape(int tag) const { return shapes_.at(tag - 1); }
    QAbstractButton* OkButton() const { return ok_; }
    QAbstractButton* CancelButton() const { return cancel_; }

    // The font names the list offers ("Default" first).
    static QStringList FontNames();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void paintShape(int tag);

    TSettingsFile& settings_;
    TColors& colors_;
    TColorPicker picker_;
    QTabWidget* pages_;
    TIniParamEdit* edConverter_;
    TIniParamCheckBox* cbAskForExit_;
    TIniParamCheckBox* cbShowAdditional_;
    TIniParamComboBox* cmbFonts_;
    TIniParamEdit* edFontSize_;
    std::array<QFrame*, 4> shapes_{};
    QAbstractButton* ok_;
    QAbstractButton* cancel_;
};

} // namespace qvx
