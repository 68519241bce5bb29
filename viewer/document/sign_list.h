// The deciphered sign.txt: lines "member name=DIGEST". Looked up by the part
// before the first "=", case ignored, the first match winning.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

namespace qvx {

class TSettingsFile;

// Key and salt of sign.txt (32 characters each), from the settings file:
// section SIGNATURE, keys Key and Salt, defaults kDefaultSignKey and
// kDefaultSignSalt of sign_digest.h.
struct TSignKeys {
    std::string key;
    std::string salt;
    static TSignKeys Defaults();
    static TSignKeys FromSettings(const TSettingsFile& settings);
};

class TSignList {
public:
    // Replaces the list by the lines of text (split at CR, LF or CR LF; bytes
    // in windows-1251).
    void SetText(const QByteArray& text);
    // Deciphers the letters of sign.txt and sets the result as the list.
    void SetFromLetters(const QByteArray& letters, const TSignKeys& keys);
    void Clear() { lines_.clear(); }

    bool IsEmpty() const { return lines_.isEmpty(); }
    int Count() const { return int(lines_.size()); }
    const QStringList& Lines() const { return lines_; }

    // Text after the first "=" of the first line whose name equals name
    // (case ignored); empty when there is none.
    QString Value(const QString& name) const;
    bool Contains(const QString& name) const;

    // The digest test: hex equals, character for character and with case,
    // the value listed for fileName. A missing line fails.
    bool Matches(const QString& fileName, const QString& hex) const;

private:
    QStringList lines_;
};

// The member's file name for the list lookup: the part of a member name after
// its last backslash, slash or colon.
QString SignFileName(const QString& memberName);

// Digest of root.xml and data.xml: lines joined with CR LF, salt appended.
QString TextDigest(const QByteArray& content, const TSignKeys& keys);
// Digest of a frame file: its bytes as they are, salt appended.
QString BytesDigest(const QByteArray& content, const TSignKeys& keys);

} // namespace qvx
