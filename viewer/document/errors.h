// Exceptions of the viewer core. Each carries a user-facing message; what()
// returns it in UTF-8, Message() as text.
#pragma once

#include <QString>

#include <stdexcept>

namespace qvx {

class QvxError : public std::runtime_error {
public:
    explicit QvxError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const noexcept { return message_; }

private:
    QString message_;
};

// A file that cannot be opened for reading (missing, locked, a folder...).
class EFileOpenError : public QvxError {
public:
    using QvxError::QvxError;
};

// Archive reader errors: "Index out of range." and the member errors below.
class EZipFileError : public QvxError {
public:
    using QvxError::QvxError;
};

// A member whose bytes do not check: wrong CRC-32, wrong length, a broken or
// short deflate stream, data cut off by the end of the file.
// Message: CRC Error in "<member name>".
class EZipFileCRCError : public EZipFileError {
public:
    using EZipFileError::EZipFileError;
};

} // namespace qvx
