/*
 * Builds the settings dialog from INI-bound controls, each carrying its section, key and default,
 * and then hands the whole dialog to LoadIniControls and SaveIniControls to read and write them.
 * It has three tabs: common options, a hidden files-and-folders tab whose fields are still part of
 * the dialog, and colours. On the colours tab, four swatches and their "..." buttons open a colour
 * picker. A picked colour goes at once into the caller's colour array and the settings file,
 * whatever Ok or Cancel later does. LoadFields is the step that reloads the file into the controls
 * and fills the font list.
 */
#include "settings_dialog.h"

#include <QColorDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ini_param_controls.h"
#include "qt_color.h"
#include "settings_file.h"
#include "settings_keys.h"

namespace qvx {

namespace {

// Always the first entry of FontNames, and the fallback choice when the loaded font is not in the
// list.
const char kDefaultFont[] = "Default";

// Label text is read as UTF-8, since the captions are Cyrillic. Section and key names are read as
// Latin-1.
TIniParamEdit* BoundEdit(QWidget* parent, const char* label, const char* section, const char* key,
                         const QString& def) {
    auto* e = new TIniParamEdit(QString::fromUtf8(label), parent);
    e->IniSection = QString::fromLatin1(section);
    e->IniParamName = QString::fromLatin1(key);
    e->IniDefaultValue = def;
    return e;
}

} // namespace

QStringList TfrmSettings::FontNames() {
    QStringList names{QString::fromLatin1(kDefaultFont)};
    // A family already in the list is skipped, so a system font literally named "Default" does not
    // appear twice.
    for (const QString& f : QFontDatabase::families())
        if (!names.contains(f)) names << f;
    return names;
}

TfrmSettings::TfrmSettings(TSettingsFile& settings, TColors& colors, const QFont& font, QWidget* parent)
    : QDialog(parent), settings_(settings), colors_(colors) {
    setWindowTitle(QStringLiteral("Настройки программы"));
    setFont(font);
    // The fixed 433 by 320 size matches the centring offset below: 433/2 gives 216 and 320/2 gives
    // 160, so the dialog's centre lands on the primary screen's available centre.
    setFixedSize(433, 320);
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - QPoint(216, 160));
    // The default picker: QColorDialog gives an invalid colour on cancel, turned into no value.
    // SetColorPicker can replace it.
    picker_ = [](const QColor& start, QWidget* parent) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(start, parent);
        if (!c.isValid()) return std::nullopt;
        return c;
    };

    auto* lay = new QVBoxLayout(this);
    pages_ = new QTabWidget(this);
    lay->addWidget(pages_, 1);

    // "Общие"
    auto* common = new QWidget();
    auto* cl = new QVBoxLayout(common);
    edConverter_ = BoundEdit(common, "Внешний конвертор: ", ini::kCommon, ini::kExtConvExeName, QString());
    edConverter_->setObjectName(QStringLiteral("edExtConv"));
    cl->addWidget(edConverter_);
    cbAskForExit_ = new TIniParamCheckBox(QStringLiteral("Подтверждение при выходе"), common);
    cbAskForExit_->setObjectName(QStringLiteral("cbAskForExit"));
    cbAskForExit_->IniSection = QString::fromLatin1(ini::kCommon);
    cbAskForExit_->IniParamName = QString::fromLatin1(ini::kAskForExit);
    cbAskForExit_->DefaultValue = ini::kDefAskForExit;
    cl->addWidget(cbAskForExit_);
    cbShowAdditional_ = new TIniParamCheckBox(QStringLiteral("Дополнительная информация в таблице"), common);
    cbShowAdditional_->setObjectName(QStringLiteral("cbShowAdditional"));
    cbShowAdditional_->IniSection = QString::fromLatin1(ini::kCommon);
    cbShowAdditional_->IniParamName = QString::fromLatin1(ini::kShowAdditional);
    // The check box's default is a bool, so the integer default counts as checked only when it
    // equals 1.
    cbShowAdditional_->DefaultValue = ini::kDefShowAdditional == 1;
    cl->addWidget(cbShowAdditional_);
    auto* fontRow = new QGridLayout();
    fontRow->addWidget(new QLabel(QStringLiteral("Шрифт программы: "), common), 0, 0);
    fontRow->addWidget(new QLabel(QStringLiteral("Размер: "), common), 0, 1);
    cmbFonts_ = new TIniParamComboBox(common);
    cmbFonts_->setObjectName(QStringLiteral("cmbFonts"));
    cmbFonts_->setEditable(false);
    cmbFonts_->IniSection = QString::fromLatin1(ini::kCommon);
    cmbFonts_->IniParamName = QString::fromLatin1(ini::kFont);
    fontRow->addWidget(cmbFonts_, 1, 0);
    edFontSize_ = BoundEdit(common, "", ini::kCommon, ini::kFontSize, QString::number(ini::kDefFontSize));
    edFontSize_->setObjectName(QStringLiteral("edFontSize"));
    // The size edit's own label is hidden, because the "Размер: " label above it in the grid
    // already names it.
    edFontSize_->EditLabel()->hide();
    // Only a size the program takes can be typed; «Ok» waits for one.
    edFontSize_->Edit()->setValidator(new QIntValidator(ini::kMinFontSize, ini::kMaxFontSize, edFontSize_));
    fontRow->addWidget(edFontSize_, 1, 1);
    fontRow->setColumnStretch(0, 3);
    fontRow->setColumnStretch(1, 1);
    cl->addLayout(fontRow);
    cl->addStretch(1);
    pages_->addTab(common, QStringLiteral("Общие"));

    // "Файлы и папки": loaded and saved like the others, but not shown.
    auto* files = new QWidget();
    auto* fl = new QVBoxLayout(files);
    fl->addWidget(BoundEdit(files, "Папка отчетов: ", ini::kReport, ini::kReportSubDir,
                            QString::fromLatin1(ini::kDefReportSubDir)));
    fl->addWidget(BoundEdit(files, "Папка форм: ", ini::kReport, ini::kReportFormsSubDir,
                            QString::fromLatin1(ini::kDefReportFormsSubDir)));
    fl->addWidget(BoundEdit(files, "Папка описаний приборов: ", ini::kFileSystem, ini::kSystemsSubDir,
                            QString::fromLatin1(ini::kDefSystemsSubDir)));
    fl->addWidget(BoundEdit(files, "Маска корневого файла: ", ini::kFileSystem, ini::kRootFileMask,
                            QString::fromLatin1(ini::kDefRootFileMask)));
    fl->addWidget(BoundEdit(files, "Маска сжатых файлов:", ini::kFileSystem, ini::kCompressedFileMask,
                            QString::fromLatin1(ini::kDefCompressedFileMask)));
    fl->addWidget(BoundEdit(files, "Маска бинарных файлов:", ini::kFileSystem, ini::kBinFileMask,
                            QString::fromLatin1(ini::kDefBinFileMask)));
    fl->addStretch(1);
    const int filesIndex = pages_->addTab(files, QStringLiteral("Файлы и папки"));
    // The tab is added and then hidden, so its edits stay children of the dialog and go through
    // the same load and save.
    pages_->setTabVisible(filesIndex, false);

    // "Цвета"
    auto* colorsPage = new QWidget();
    auto* grid = new QGridLayout(colorsPage);
    // Row i uses tag i+1, and tag t reads and writes colors_[t-1] and the key Color t.
    const char* captions[4] = {"Минимум: ", "Рабочий минимум: ", "Рабочий максимум: ", "Максимум: "};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), colorsPage), i, 0);
        auto* shape = new QFrame(colorsPage);
        shape->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        shape->setFrameShape(QFrame::Box);
        shape->setFixedSize(120, 22);
        shape->setAutoFillBackground(true);
        // The tag is read back by eventFilter, so that a mouse release on the swatch acts like its
        // button.
        shape->setProperty("tag", i + 1);
        shape->installEventFilter(this);
        shapes_[i] = shape;
        grid->addWidget(shape, i, 1);
        auto* btn = new QToolButton(colorsPage);
        btn->setObjectName(QStringLiteral("btnChooseColor%1").arg(i + 1));
        btn->setText(QStringLiteral("..."));
        // i is captured by value, so each button keeps its own tag after the loop moves on.
        connect(btn, &QToolButton::clicked, this, [this, i]() { ChooseColor(i + 1); });
        grid->addWidget(btn, i, 2);
        // Shows the colour already in the array before any pick.
        paintShape(i + 1);
    }
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1);
    pages_->addTab(colorsPage, QStringLiteral("Цвета"));

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    ok_ = ok;
    cancel_ = cancel;
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(edFontSize_->Edit(), &QLineEdit::textChanged, this,
            [this]() { ok_->setEnabled(edFontSize_->Edit()->hasAcceptableInput()); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    lay->addLayout(buttons);
}

void TfrmSettings::LoadFields() {
    // The file as it is now (another viewer may have changed it).
    settings_.Reload();
    LoadIniControls(this, settings_);
    // A size in the file that is none shows the size in effect (not a change).
    if (!edFontSize_->Edit()->hasAcceptableInput())
        edFontSize_->Edit()->setText(QString::number(ini::kDefFontSize));
    // Re-enabled here because setText fires textChanged only when the text changes. An acceptable,
    // unchanged size would otherwise leave Ok disabled from an earlier edit.
    ok_->setEnabled(true);
    // The screen's fonts; the loaded name, else "Default", else the first.
    const QString loaded = cmbFonts_->LoadedValue;
    cmbFonts_->clear();
    cmbFonts_->addItems(FontNames());
    int i = cmbFonts_->findText(loaded, Qt::MatchExactly);
    // Because FontNames puts "Default" first, a loaded name missing from the list falls back to
    // index 0.
    if (i < 0) i = cmbFonts_->findText(QString::fromLatin1(kDefaultFont), Qt::MatchExactly);
    if (i < 0 && cmbFonts_->count() > 0) i = 0;
    cmbFonts_->setCurrentIndex(i);
    // No font set shows as "Default": that is no change.
    if (loaded.isEmpty() && cmbFonts_->currentText() == QString::fromLatin1(kDefaultFont))
        cmbFonts_->LoadedValue = cmbFonts_->currentText();
}

void TfrmSettings::SaveFields() { SaveIniControls(this, settings_); }

void TfrmSettings::paintShape(int tag) {
    // Tags run from 1 to 4 and are not checked here. ChooseColor and the constructor only pass
    // values in that range.
    QFrame* s = shapes_[tag - 1];
    QPalette pal = s->palette();
    pal.setColor(QPalette::Window, ToQColor(colors_[tag - 1]));
    s->setPalette(pal);
    s->update();
}

void TfrmSettings::ChooseColor(int tag) {
    // An out-of-range tag or an empty picker does nothing.
    if (tag < 1 || tag > 4 || !picker_) return;
    const std::optional<QColor> c = picker_(ToQColor(colors_[tag - 1]), this);
    if (!c) return;
    const quint32 value = FromQColor(*c);
    colors_[tag - 1] = value;
    paintShape(tag);
    // Saved at once under "Color1" to "Color4", independent of Ok or Cancel.
    settings_.WriteColor(QString::fromLatin1(ini::kColors), QStringLiteral("Color%1").arg(tag), value);
}

bool TfrmSettings::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonRelease) {
        // An object with no "tag" property gives 0, so it is passed on to QDialog below.
        const int tag = o->property("tag").toInt();
        if (tag >= 1 && tag <= 4) {
            ChooseColor(tag);
            // The release is consumed, so the swatch does not handle it further.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace qvx
