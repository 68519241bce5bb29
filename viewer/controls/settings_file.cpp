#include "settings_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <limits>

#ifndef QVX_SHARE_FROM_BIN
#define QVX_SHARE_FROM_BIN "../share/quarvex"
#endif

#include "codepage_qt.h"

namespace qvx {
namespace {

QString decodeFile(const QByteArray& bytes) {
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) return text;
    return FromCp1251(body);  // a file written by hand in the Windows code page
}

// Decimal with an optional sign, or "$" / "0x" followed by hexadecimal digits.
bool parseInteger(const QString& input, qint64& value) {
    const QString text = input.trimmed();
    if (text.isEmpty()) return false;
    bool ok = false;
    if (text.startsWith(u'$')) value = text.mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) value = text.mid(2).toLongLong(&ok, 16);
    else value = text.toLongLong(&ok, 10);
    return ok;
}

} // namespace

TSettingsFile::TSettingsFile(const QString& path) : path_(path) { Reload(); }

void TSettingsFile::Reload() {
    preamble_.clear();
    sections_.clear();
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QString text = decodeFile(file.readAll());
    const QStringList lines = text.split(u'\n');
    QList<Entry>* target = &preamble_;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r')) line.chop(1);
        if (i == lines.size() - 1 && line.isEmpty()) break;  // the last line end
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.contains(u']')) {
            Section s;
            s.name = trimmed.mid(1, trimmed.indexOf(u']') - 1).trimmed();
            sections_ << s;
            target = &sections_.last().entries;
            continue;
        }
        Entry e;
        e.raw = line;
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && !trimmed.startsWith(u';')) {
            e.key = line.left(eq).trimmed();
            e.value = line.mid(eq + 1).trimmed();
        }
        *target << e;
    }
}

const TSettingsFile::Entry* TSettingsFile::find(const QString& section, const QString& key) const {
    for (const Section& s : sections_) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0) continue;
        for (const Entry& e : s.entries)
            if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0) return &e;
    }
    return nullptr;
}

TSettingsFile::Section* TSettingsFile::findSection(const QString& section) {
    for (Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

QString TSettingsFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const Entry* e = find(section, key);
    return e ? e->value : def;
}

int TSettingsFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const Entry* e = find(section, key);
    qint64 v;
    if (!e || !parseInteger(e->value, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<quint32>::max())
        return def;
    return int(qint32(quint32(v)));
}

bool TSettingsFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

quint32 TSettingsFile::ReadColor(const QString& section, const QString& key, quint32 def) const {
    const Entry* e = find(section, key);
    qint64 v;
    if (!e || !parseInteger(e->value, v) || v < std::numeric_limits<qint32>::min() ||
        v > std::numeric_limits<quint32>::max())
        return def;
    return quint32(v);
}

bool TSettingsFile::WriteString(const QString& section, const QString& key, const QString& value) {
    Section* s = findSection(section);
    if (!s) {
        sections_ << Section{section, {}};
        s = &sections_.last();
    }
    Entry* found = nullptr;
    for (Entry& e : s->entries)
        if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0) {
            found = &e;
            break;
        }
    if (found) {
        found->value = value;
    } else {
        // After the last key of the section, before trailing blank lines.
        qsizetype at = s->entries.size();
        while (at > 0 && s->entries[at - 1].key.isEmpty() && s->entries[at - 1].raw.trimmed().isEmpty()) --at;
        s->entries.insert(at, Entry{key, value, QString()});
    }
    return save();
}

bool TSettingsFile::WriteInteger(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool TSettingsFile::WriteBool(const QString& section, const QString& key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TSettingsFile::WriteColor(const QString& section, const QString& key, quint32 value) {
    return WriteString(section, key, ColorToText(value));
}

QString TSettingsFile::ColorToText(quint32 value) {
    return QStringLiteral("$") + QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

bool TSettingsFile::SectionExists(const QString& section) const {
    for (const Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool TSettingsFile::ValueExists(const QString& section, const QString& key) const {
    return find(section, key) != nullptr;
}

QStringList TSettingsFile::Sections() const {
    QStringList names;
    for (const Section& s : sections_) names << s.name;
    return names;
}

QStringList TSettingsFile::ReadSection(const QString& section) const {
    QStringList keys;
    for (const Section& s : sections_) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0) continue;
        for (const Entry& e : s.entries)
            if (!e.key.isEmpty()) keys << e.key;
    }
    return keys;
}

bool TSettingsFile::EraseSection(const QString& section) {
    bool any = false;
    for (qsizetype i = sections_.size() - 1; i >= 0; --i)
        if (sections_[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            sections_.removeAt(i);
            any = true;
        }
    return any ? save() : true;
}

bool TSettingsFile::DeleteKey(const QString& section, const QString& key) {
    bool any = false;
    for (Section& s : sections_) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0) continue;
        for (qsizetype i = s.entries.size() - 1; i >= 0; --i)
            if (!s.entries[i].key.isEmpty() && s.entries[i].key.compare(key, Qt::CaseInsensitive) == 0) {
                s.entries.removeAt(i);
                any = true;
            }
    }
    return any ? save() : true;
}

bool TSettingsFile::save() {
    QString text;
    auto put = [&text](const Entry& e) {
        text += e.key.isEmpty() ? e.raw : e.key + u'=' + e.value;
        text += u'\n';
    };
    for (const Entry& e : preamble_) put(e);
    for (const Section& s : sections_) {
        text += u'[' + s.name + QStringLiteral("]\n");
        for (const Entry& e : s.entries) put(e);
    }
    const QFileInfo info(path_);
    QDir().mkpath(info.absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        lastError_ = file.errorString();
        return false;
    }
    file.write(text.toUtf8());
    if (!file.commit()) {
        lastError_ = file.errorString();
        return false;
    }
    lastError_.clear();
    return true;
}

TAppPaths TAppPaths::FromApplication() {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    QString name = exe.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0) name.truncate(dot);
    return TAppPaths(exe.absolutePath(), name, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                     QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

TAppPaths::TAppPaths(const QString& programDir, const QString& programName, const QString& configDir,
                     const QString& dataDir)
    : programDir_(QDir::cleanPath(programDir)),
      programName_(programName),
      configDir_(QDir::cleanPath(configDir)),
      dataDir_(QDir::cleanPath(dataDir.isEmpty() ? configDir : dataDir)) {}

QString TAppPaths::SharedDir() const { return QDir::cleanPath(programDir_ + QStringLiteral("/" QVX_SHARE_FROM_BIN)); }

bool TAppPaths::Installed() const { return QFileInfo(SharedDir()).isDir(); }

bool TAppPaths::besideProgram() const { return !Installed() && ProgramDirWritable(); }

bool TAppPaths::ProgramDirWritable() const {
    const QFileInfo info(programDir_);
    return info.isDir() && info.isWritable();
}

QString TAppPaths::BaseDir() const { return besideProgram() ? programDir_ : dataDir_; }

QString TAppPaths::IniPath() const {
    const QString file = programName_ + QStringLiteral(".ini");
    const QString beside = programDir_ + u'/' + file;
    if (besideProgram()) return beside;
    const QString fallback = configDir_ + u'/' + file;
    if (!QFileInfo::exists(fallback)) {
        const QString shipped = SharedDir() + u'/' + file;
        const QString seed = QFileInfo::exists(beside) ? beside : Installed() ? shipped : QString();
        if (!seed.isEmpty() && QFileInfo::exists(seed)) {
            QDir().mkpath(configDir_);
            QFile::copy(seed, fallback);
            // The copy of a read-only original must stay writable for the user.
            QFile::setPermissions(fallback, QFile::permissions(fallback) | QFileDevice::WriteOwner);
        }
    }
    return fallback;
}

QString TAppPaths::SubDir(const QString& sub) const { return BaseDir() + u'/' + sub.trimmed(); }

QStringList TAppPaths::LookupDirs(const QString& sub) const {
    QStringList dirs{SubDir(sub)};
    if (Installed()) {
        dirs << SharedDir() + u'/' + sub.trimmed();
        return dirs;
    }
    const QString beside = programDir_ + u'/' + sub.trimmed();
    if (beside != dirs.first()) dirs << beside;
    return dirs;
}

} // namespace qvx
