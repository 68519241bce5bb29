// TStitchSAX: the streaming reader of frame files. Cuts the text into tokens
// and reports start tags with their attributes, end tags, text and comments.
// Texts are handed out as windows-1251 bytes (documents that declare UTF-8
// are converted). Linear in the input: consumed text is never scanned again,
// whatever the block size.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "errors.h"

class QIODevice;

namespace qvx {

class EStitchSAX : public QvxError {
public:
    // raw: the message bytes (windows-1251, may quote the document).
    explicit EStitchSAX(const std::string& raw);
    const std::string& Raw() const noexcept { return raw_; }

private:
    std::string raw_;
};

// The attributes of the current tag, in the order written. Views stay valid
// only during the handler call.
class TAttributes {
public:
    int Count() const { return count_; }
    std::string_view Name(int i) const { return items_[std::size_t(i)].name; }
    std::string_view Value(int i) const { return items_[std::size_t(i)].value; }
    // Value of the attribute called name (case significant); empty when absent.
    std::string_view Value(std::string_view name) const;
    bool Has(std::string_view name) const;

private:
    friend class TStitchSAX;
    struct Item {
        std::string name;
        std::string value;
    };
    void clear() { count_ = 0; }
    Item& add();
    std::vector<Item> items_;
    int count_ = 0;
};

class TStitchSAX {
public:
    using StartTagHandler = std::function<void(std::string_view name, const TAttributes& attributes)>;
    using EndTagHandler = std::function<void(std::string_view name)>;
    using TextHandler = std::function<void(std::string_view text)>;
    using CommentHandler = std::function<void(std::string_view text)>;

    static constexpr std::size_t kBlockSize = 65536;

    TStitchSAX(StartTagHandler onStart, EndTagHandler onEnd, TextHandler onText,
               CommentHandler onComment);

    // Parses the whole device from its current position in blocks of
    // blockSize bytes. Throws EStitchSAX on the first error.
    void Parse(QIODevice& stream, std::size_t blockSize = kBlockSize);
    // The same over bytes in memory, fed in blocks of blockSize bytes.
    void Parse(std::string_view data, std::size_t blockSize = kBlockSize);

    // Incremental use: Begin, any number of Feed calls, Finish.
    void Begin();
    void Feed(const char* data, std::size_t length);
    void Finish();

    // Set by the owner (from a handler too) to have the handlers ignore the
    // rest; reset by Begin. The parser itself never reads it.
    bool Stop = false;
    bool Utf8() const { return utf8_; }

private:
    enum class Kind { None, Instruction, StartTag, EndTag, EmptyElement, Comment, Text };

    bool cutToken(bool final);      // false: no complete token in the buffer
    bool cutTag(std::size_t p, std::size_t limit, bool final);
    void compact();
    [[noreturn]] void positionedError(std::string_view message, std::size_t pos) const;
    [[noreturn]] void plainError(std::string_view message) const;
    std::string_view decodeText(std::string_view raw, std::string& store, std::size_t pos);
    bool hasAttribute(std::string_view name) const;
    void noteAttribute(std::string_view name);
    static constexpr std::size_t kAttributeSetFrom = 16;

    StartTagHandler onStart_;
    EndTagHandler onEnd_;
    TextHandler onText_;
    CommentHandler onComment_;

    std::string buffer_;
    std::size_t start_ = 0;                       // front of the unconsumed text
    std::size_t scan_ = 0;                        // how far the pending token has been scanned
    std::size_t pending_ = std::string::npos;     // first character of the pending token
    bool prescan_ = false;                        // the pending tag waits for its end
    bool scanInQuote_ = false;                    // quote state of that wait
    std::vector<std::string> stack_;
    std::size_t depth_ = 0;
    TAttributes attributes_;
    std::vector<std::string_view> attributeViews_;
    std::unordered_set<std::string_view> attributeNames_;
    std::string textStore_;
    std::string valueStore_;
    std::string nameStore_;
    bool utf8_ = false;
};

} // namespace qvx
