#include "settings_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QSysInfo>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#ifndef QVX_SHARE_FROM_BIN
#define QVX_SHARE_FROM_BIN "../share/quarvex"
#endif

#include "codepage_qt.h"
#include "globals.h"
#include "ini_text.h"

namespace qvx {
namespace {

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

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The system's reason why path cannot be written, where Qt's own text names
// none ("Existing file ... is not writable"); qtText otherwise.
QString writeReason(const QString& path, const QString& qtText) {
    const QFileInfo info(path);
    if (info.isDir()) return systemText(EISDIR);
    if (info.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0) return systemText(errno);
    if (::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) != 0) return systemText(errno);
    return qtText;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

bool breaksLine(QChar c) { return c == u'\r' || c == u'\n' || c == QChar(0); }
bool breaksLine(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return breaksLine(c); });
}

// A name as a message shows it: line breaks and NUL as \r, \n and \0.
QString shown(const QString& name) {
    QString out = name;
    out.replace(u'\r', QLatin1String("\\r")).replace(u'\n', QLatin1String("\\n"));
    return out.replace(QChar(0), QLatin1String("\\0"));
}

// A section name that stays one header line and reads back as itself.
bool fitsSection(const QString& name) { return !name.isEmpty() && !breaksLine(name) && name.trimmed() == name; }

qint64 ageMs(const struct stat& st) {
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return qAbs(QDateTime::currentMSecsSinceEpoch() - modified);
}

// Whether the program that left a lock file (the lines QLockFile writes: its
// process id, name and host, ...) has ended, as QLockFile judges it: the
// process is gone from this host, or the file is older than staleMs.
bool lockOwnerGone(int fd, const struct stat& st, int staleMs) {
    char buf[512];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    const QList<QByteArray> lines = QByteArray(buf, std::max<ssize_t>(n, 0)).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    // Whole lines only: a file still being written names no process yet.
    if (ok && pid > 0 && lines.size() >= 4) {
        const QString host = QString::fromUtf8(lines[2]);
        if ((host.isEmpty() || host == QSysInfo::machineHostName()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            return true;
    }
    return staleMs > 0 && ageMs(st) > staleMs;
}

enum class TStaleLock { None, Removed, NotRemovable, NotOpened };

// Removes the lock file at path when the program that left it has ended.
// QLockFile does so itself, but opens the file for writing first, which
// another user's lock file does not allow although its folder may allow
// removing it. As QLockFile, it removes only while it holds the file's
// ".rmlock" (so no other program removes and takes the lock meanwhile), and
// only a file it holds open and locked (flock): a program that holds the
// lock keeps its file locked and so keeps it, and a file that cannot be
// opened (another user's, made under a strict umask) is never removed,
// whatever its age (NotOpened, reason says why). What is removed is the
// file of the held descriptor, still under its name. NotRemovable: the
// folder does not allow removing it (reason says why).
TStaleLock removeStaleLock(const QString& path, int staleMs, QString& reason) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return TStaleLock::None;  // gone meanwhile
        reason = systemText(errno);
        return TStaleLock::NotOpened;
    }
    TStaleLock result = TStaleLock::None;
    struct stat held {}, now {};
    QLockFile guard(path + QStringLiteral(".rmlock"));
    const bool ended = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                       lockOwnerGone(fd, held, staleMs);
    if (ended && guard.tryLock(0) && ::lstat(name.constData(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino) {
        if (::unlink(name.constData()) == 0) {
            result = TStaleLock::Removed;
        } else {
            reason = systemText(errno);
            result = TStaleLock::NotRemovable;
        }
    }
    ::close(fd);
    return result;
}

} // namespace

TSettingsFile::TSettingsFile(const QString& path) : path_(path) { Reload(); }

bool TSettingsFile::read(const QString& path, Content& out, QString& error) {
    out = Content();
    QByteArray bytes;
    const TFileRead read = ReadRegularFile(path, qint64(kMaxSettingsFileSize), bytes, &error);
    if (read != TFileRead::Ok) {
        const QFileInfo info(path);
        if (read == TFileRead::NotOpened && !info.exists() && !info.isSymLink()) {
            error.clear();
            return true;  // no file yet: no settings
        }
        return false;
    }
    out.bom = bytes.startsWith(kUtf8Mark);
    if (out.bom) bytes.remove(0, kUtf8Mark.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = FromCp1251(bytes);  // a file written by hand in the Windows code page
        out.cp1251 = true;
    }
    // The lines as the converter host reads them too (ini_text.h).
    const QByteArray utf8Text = text.toUtf8();
    const auto q = [](std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); };
    bool eolSeen = false;
    QList<Entry>* target = &out.preamble;
    for (const TIniLine& line : ParseIniText(std::string_view(utf8Text.constData(), std::size_t(utf8Text.size())))) {
        if (!eolSeen && line.eol.ends_with('\n')) {
            out.eol = q(line.eol);
            eolSeen = true;
        }
        if (line.kind == TIniLine::Kind::Section) {
            out.sections << Section{q(line.name), q(line.text), q(line.eol), {}};
            target = &out.sections.last().entries;
            continue;
        }
        Entry e;
        e.raw = q(line.text);
        e.eol = q(line.eol);
        if (line.kind == TIniLine::Kind::Key && !line.name.empty()) {
            e.key = q(line.name);
            e.value = q(line.value);
        }
        *target << e;
    }
    return true;
}

void TSettingsFile::Reload() {
    Content fresh;
    QString error;
    if (!read(path_, fresh, error)) return;  // unreadable: what we have stays
    content_ = fresh;
    for (const Change& c : pending_) apply(c);
}

const TSettingsFile::Entry* TSettingsFile::find(const QString& section, const QString& key) const {
    for (const Section& s : content_.sections) {
        if (!sameName(s.name, section)) continue;
        for (const Entry& e : s.entries)
            if (!e.key.isEmpty() && sameName(e.key, key)) return &e;
    }
    return nullptr;
}

TSettingsFile::Section* TSettingsFile::findSection(const QString& section) {
    for (Section& s : content_.sections)
        if (sameName(s.name, section)) return &s;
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

bool TSettingsFile::apply(const Change& c) {
    bool changed = false;
    switch (c.kind) {
    case Change::Set: {
        Section* s = findSection(c.section);
        if (!s) {
            content_.sections << Section{c.section, u'[' + c.section + u']', content_.eol, {}};
            s = &content_.sections.last();
        }
        for (Entry& e : s->entries)
            if (!e.key.isEmpty() && sameName(e.key, c.key)) {
                if (e.value == c.value) return false;
                e.value = c.value;
                e.raw = e.key + u'=' + c.value;
                return true;
            }
        // After the last key of the section, before trailing blank lines.
        qsizetype at = s->entries.size();
        while (at > 0 && s->entries[at - 1].key.isEmpty() && s->entries[at - 1].raw.trimmed().isEmpty()) --at;
        s->entries.insert(at, Entry{c.key, c.value, c.key + u'=' + c.value, content_.eol});
        return true;
    }
    case Change::Delete:
        for (Section& s : content_.sections) {
            if (!sameName(s.name, c.section)) continue;
            changed |= s.entries.removeIf([&](const Entry& e) { return !e.key.isEmpty() && sameName(e.key, c.key); }) > 0;
        }
        return changed;
    case Change::Erase:
        return content_.sections.removeIf([&](const Section& s) { return sameName(s.name, c.section); }) > 0;
    }
    return false;
}

// Adds c to a list of changes, dropping the earlier ones it replaces (so the
// list never holds more than one change per key).
void TSettingsFile::keep(QList<Change>& list, const Change& c) {
    list.removeIf([&](const Change& p) {
        if (!sameName(p.section, c.section)) return false;
        if (c.kind == Change::Erase) return true;
        return p.kind != Change::Erase && sameName(p.key, c.key);
    });
    list << c;
}

QString TSettingsFile::refusal(const Change& c) const {
    if (c.kind != Change::Set) return QString();
    if (!fitsSection(c.section))
        return QStringLiteral("раздел [%1] не записан: имя раздела не может быть пустым, содержать перевод строки "
                              "или нулевой символ и иметь пробелы по краям")
            .arg(shown(c.section));
    if (FitsKey(c.key) && FitsValue(c.value)) return QString();
    // As the file holds it already (read from a file written by hand): nothing to write.
    if (const Entry* e = find(c.section, c.key); e && e->value == c.value) return QString();
    if (!FitsKey(c.key))
        return QStringLiteral("ключ «%2» раздела [%1] не записан: имя ключа не может быть пустым, содержать перевод "
                              "строки, нулевой символ или «=», начинаться с «[» или «;» и иметь пробелы по краям")
            .arg(c.section, shown(c.key));
    return QStringLiteral("значение ключа «%2» раздела [%1] не записано: в нём перевод строки или нулевой символ")
        .arg(c.section, c.key);
}

bool TSettingsFile::change(const Change& c) {
    const QString refused = refusal(c);
    if (updating_) {
        if (!refused.isEmpty()) {
            refused_ << refused;
            return false;
        }
        if (apply(c)) keep(batch_, c);
        return true;
    }
    if (!refused.isEmpty()) return failed(refused, true);
    return Update([&c](TSettingsFile& f) { f.change(c); });
}

QString TSettingsFile::takeLock(QLockFile& lock) const {
    const QDeadlineTimer deadline(lockTimeout_);
    for (;;) {
        if (lock.tryLock(0)) return QString();
        // Without a lock file (a folder that cannot be written) the save
        // fails and says why.
        if (lock.error() != QLockFile::LockFailedError) return QString();
        QString reason;
        const TStaleLock stale = removeStaleLock(LockPath(), lock.staleLockTime(), reason);
        if (stale == TStaleLock::NotRemovable)
            return QStringLiteral("файл блокировки %1 остался от завершившейся программы, и удалить его нельзя: %2")
                .arg(LockPath(), reason);
        if (deadline.hasExpired()) {
            const QString busy = QStringLiteral("файл занят другой программой (%1)").arg(LockPath());
            if (stale != TStaleLock::NotOpened) return busy;
            return busy + QStringLiteral("; открыть файл блокировки, чтобы проверить это, нельзя: %1").arg(reason);
        }
        if (stale == TStaleLock::None) {
            const qint64 left = deadline.remainingTime();  // -1: no end
            std::this_thread::sleep_for(std::chrono::milliseconds(left < 0 ? 50 : std::min<qint64>(50, left)));
        }
    }
}

bool TSettingsFile::Update(const std::function<void(TSettingsFile&)>& edit) {
    if (updating_) {
        edit(*this);
        return true;
    }
    QString error;
    QString refused;
    {
        const QFileInfo info(path_);
        QDir().mkpath(info.absolutePath());
        QLockFile lock(LockPath());
        error = takeLock(lock);
        bool dirty = false;
        if (error.isEmpty()) {
            Content fresh;
            if (read(path_, fresh, error)) {
                content_ = fresh;
                for (const Change& c : pending_) dirty |= apply(c);
            }
        }
        updating_ = true;
        batch_.clear();
        refused_.clear();
        edit(*this);
        updating_ = false;
        dirty |= !batch_.isEmpty();
        for (const Change& c : batch_) keep(pending_, c);
        batch_.clear();
        refused = refused_.join(QStringLiteral("; "));
        refused_.clear();
        if (error.isEmpty() && dirty) save(error);
        if (error.isEmpty()) pending_.clear();
    }
    if (!error.isEmpty()) return failed(refused.isEmpty() ? error : error + QStringLiteral("; ") + refused);
    lastError_.clear();
    failureReported_ = false;
    if (!refused.isEmpty()) return failed(refused, true);
    return true;
}

bool TSettingsFile::failed(const QString& reason, bool refused) {
    lastError_ = reason;
    if (refused || !failureReported_) {
        if (!refused) failureReported_ = true;
        if (onWriteFailed_) onWriteFailed_(path_, reason);
    }
    return false;
}

bool TSettingsFile::WriteString(const QString& section, const QString& key, const QString& value) {
    return change(Change{Change::Set, section, key, value});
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

bool TSettingsFile::FitsKey(const QString& key) {
    return !key.isEmpty() && !breaksLine(key) && !key.contains(u'=') && !key.startsWith(u'[') &&
           !key.startsWith(u';') && key.trimmed() == key;
}

bool TSettingsFile::FitsValue(const QString& value) { return !breaksLine(value); }

QString TSettingsFile::KeyOf(const QString& text) {
    QString key = text;
    for (QChar& c : key)
        if (breaksLine(c) || c == u'=') c = u'_';
    key = key.trimmed();
    if (key.startsWith(u'[') || key.startsWith(u';')) key[0] = u'_';
    return key;
}

bool TSettingsFile::SectionExists(const QString& section) const {
    for (const Section& s : content_.sections)
        if (sameName(s.name, section)) return true;
    return false;
}

bool TSettingsFile::ValueExists(const QString& section, const QString& key) const {
    return find(section, key) != nullptr;
}

QStringList TSettingsFile::Sections() const {
    QStringList names;
    for (const Section& s : content_.sections) names << s.name;
    return names;
}

QStringList TSettingsFile::ReadSection(const QString& section) const {
    QStringList keys;
    for (const Section& s : content_.sections) {
        if (!sameName(s.name, section)) continue;
        for (const Entry& e : s.entries)
            if (!e.key.isEmpty()) keys << e.key;
    }
    return keys;
}

bool TSettingsFile::EraseSection(const QString& section) { return change(Change{Change::Erase, section, {}, {}}); }

bool TSettingsFile::DeleteKey(const QString& section, const QString& key) {
    return change(Change{Change::Delete, section, key, {}});
}

bool TSettingsFile::save(QString& error) {
    // Every line with its own line end; one that had none (the last line of
    // the file) takes the file's when something now follows it.
    using Line = std::pair<const QString*, const QString*>;
    QList<Line> lines;
    for (const Entry& e : content_.preamble) lines << Line(&e.raw, &e.eol);
    for (const Section& s : content_.sections) {
        lines << Line(&s.raw, &s.eol);
        for (const Entry& e : s.entries) lines << Line(&e.raw, &e.eol);
    }
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += *lines[i].first;
        text += lines[i].second->isEmpty() && i + 1 < lines.size() ? content_.eol : *lines[i].second;
    }
    QByteArray bytes;
    if (content_.cp1251) {
        bytes = ToCp1251(text);
        // A value the code page cannot hold turns the file to UTF-8.
        if (FromCp1251(bytes) != text) content_.cp1251 = false;
    }
    if (!content_.cp1251) bytes = (content_.bom ? kUtf8Mark : QByteArray()) + text.toUtf8();

    QString reason;
    if (!WriteWholeFile(path_, bytes, &reason)) {
        error = writeReason(path_, reason);
        return false;
    }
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
