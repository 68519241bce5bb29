/*
 * Tokenizes XML text fed in pieces and reports each start tag (with its attributes), end tag, text
 * run and comment to the four handlers, in document order. Feed appends bytes to buffer_ and calls
 * cutToken until no whole token remains. cutToken either cuts a text or comment itself or hands a
 * tag to cutTag. These steps share the cursors start_, scan_, pending_, prescan_ and scanInQuote_,
 * and the element stack. Calls must run Begin, then Feed any number of times, then Finish, which
 * Parse does for a whole input. An encoding="utf-8" instruction switches later texts, values and
 * comments to windows-1251; errors are thrown as EStitchSAX.
 */
#include "stitch_sax.h"

#include <QIODevice>

#include <cstring>

#include "codepage.h"
#include "codepage_qt.h"

namespace qvx {
namespace {

constexpr std::size_t npos = std::string::npos;

// Every byte up to 32, the control characters and space, counts as blank; the unsigned cast keeps
// bytes of 0x80 and above non-blank.
inline bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Entity decoding: "&apos;", "&quot;", "&gt;", "&lt;", then "&amp;". Every
// pattern starts with "&" and holds no other "&", and no replacement can
// complete another pattern, so one pass from the left gives what the five
// replacements in that order give.
void decodeEntities(std::string_view in, std::string& out) {
    // The store may hold an earlier result, so it is emptied first.
    out.clear();
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        // Text between entities is copied in one append per '&' found.
        const void* hit = std::memchr(in.data() + i, '&', in.size() - i);
        if (!hit) {
            out.append(in.data() + i, in.size() - i);
            break;
        }
        const std::size_t amp = std::size_t(static_cast<const char*>(hit) - in.data());
        out.append(in.data() + i, amp - i);
        const std::string_view rest = in.substr(amp);
        struct Entity { std::string_view text; char ch; };
        // All patterns begin with '&' and differ, so at most one matches. Example: "&amp;lt;"
        // yields "&" and then continues after "&amp;", giving the literal "&lt;" rather than "<".
        static constexpr Entity kEntities[] = {
            {"&apos;", '\''}, {"&quot;", '"'}, {"&gt;", '>'}, {"&lt;", '<'}, {"&amp;", '&'}};
        bool done = false;
        for (const Entity& e : kEntities) {
            if (rest.substr(0, e.text.size()) == e.text) {
                out += e.ch;
                i = amp + e.text.size();
                done = true;
                break;
            }
        }
        // An unknown or unfinished reference such as "&nbsp;" keeps its '&' and scanning resumes
        // one byte later, so it passes through unchanged.
        if (!done) {
            out += '&';
            i = amp + 1;
        }
    }
}

// Folds only ASCII A–Z; other bytes must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

// The base error gets the message converted from windows-1251, while Raw() keeps the original
// bytes.
EStitchSAX::EStitchSAX(const std::string& raw)
    : QvxError(FromCp1251(raw.data(), qsizetype(raw.size()))), raw_(raw) {}

// Only the first count_ items belong to the current tag; later slots are left over from earlier
// tags.
std::string_view TAttributes::Value(std::string_view name) const {
    for (int i = 0; i < count_; ++i)
        if (items_[std::size_t(i)].name == name) return items_[std::size_t(i)].value;
    return {};
}

bool TAttributes::Has(std::string_view name) const {
    for (int i = 0; i < count_; ++i)
        if (items_[std::size_t(i)].name == name) return true;
    return false;
}

// clear resets only count_, so items and their string capacity are reused from tag to tag. The
// vector grows only when every slot is in use, and that growth can move earlier items.
TAttributes::Item& TAttributes::add() {
    if (std::size_t(count_) == items_.size()) items_.emplace_back();
    return items_[std::size_t(count_++)];
}

TStitchSAX::TStitchSAX(StartTagHandler onStart, EndTagHandler onEnd, TextHandler onText,
                       CommentHandler onComment)
    : onStart_(std::move(onStart)), onEnd_(std::move(onEnd)), onText_(std::move(onText)),
      onComment_(std::move(onComment)) {}

// stack_ keeps its strings for reuse; only depth_ is reset.
void TStitchSAX::Begin() {
    Stop = false;
    buffer_.clear();
    start_ = 0;
    scan_ = 0;
    pending_ = npos;
    prescan_ = false;
    scanInQuote_ = false;
    depth_ = 0;
    utf8_ = false;
}

void TStitchSAX::Feed(const char* data, std::size_t length) {
    // An empty feed returns before compacting.
    if (length == 0) return;
    buffer_.append(data, length);
    // Called with final false, so a token cut off at the end of the buffer waits for the next
    // Feed.
    while (cutToken(false)) {
    }
    compact();
}

void TStitchSAX::Finish() {
    // A tag still waiting for its '>' is cut once more against the whole buffer. A malformed part
    // inside it then raises its positioned error instead of the generic end-of-document one.
    if (pending_ != npos && buffer_[pending_] == '<' && prescan_) {
        // A tag that never ended: a fault inside what arrived is reported as such.
        if (cutTag(pending_, buffer_.size(), true)) {
            while (cutToken(true)) {
            }
        }
    }
    // Only blanks may remain unconsumed; any other byte throws with the whole tail quoted.
    for (std::size_t i = start_; i < buffer_.size(); ++i) {
        if (!isBlank(buffer_[i])) {
            plainError("Unexpected end of document: \r\n" + buffer_.substr(start_));
        }
    }
    // Elements left open: the innermost one is named.
    if (depth_ > 0) plainError("No tag end found: " + stack_[depth_ - 1]);
}

void TStitchSAX::Parse(std::string_view data, std::size_t blockSize) {
    if (blockSize == 0) blockSize = kBlockSize;
    Begin();
    // Example: 150000 bytes with the default size are fed as 65536, 65536 and 18928.
    for (std::size_t at = 0; at < data.size(); at += blockSize)
        Feed(data.data() + at, std::min(blockSize, data.size() - at));
    Finish();
}

void TStitchSAX::Parse(QIODevice& stream, std::size_t blockSize) {
    if (blockSize == 0) blockSize = kBlockSize;
    Begin();
    std::string block(blockSize, '\0');
    for (;;) {
        const qint64 got = stream.read(block.data(), qint64(blockSize));
        // Zero (end) or -1 (error) ends the loop; neither is reported.
        if (got <= 0) break;
        Feed(block.data(), std::size_t(got));
        // On a random-access device a short read is taken as the end; sequential devices are read
        // until read gives nothing.
        if (std::size_t(got) < blockSize && !stream.isSequential()) break;
    }
    Finish();
}

void TStitchSAX::compact() {
    // Drops consumed text once it is the larger part of the buffer, so the
    // buffer holds about the unconsumed tail and every byte moves O(1) times.
    if (start_ < 65536 || start_ < buffer_.size() / 2) return;
    buffer_.erase(0, start_);
    // scan_ can lag behind start_, so it is clamped to the new front.
    scan_ = scan_ > start_ ? scan_ - start_ : 0;
    if (pending_ != npos) pending_ -= start_;
    start_ = 0;
}

void TStitchSAX::positionedError(std::string_view message, std::size_t pos) const {
    std::string text = "Bad XML: ";
    text += message;
    text += "\r\n";
    // The excerpt covers up to 100 bytes before pos, never earlier than start_, through pos
    // itself. Example: pos = start_ + 250 quotes 101 bytes.
    const std::size_t from = pos >= start_ + 100 ? pos - 100 : start_;
    const std::size_t to = std::min(pos + 1, buffer_.size());
    if (to > from) text.append(buffer_, from, to - from);
    throw EStitchSAX(text);
}

void TStitchSAX::plainError(std::string_view message) const {
    std::string text = "Bad XML. ";
    text += message;
    throw EStitchSAX(text);
}

namespace {
bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}
} // namespace

// Entities are decoded first, then UTF-8 is converted. The result points into raw or into store,
// and the next call with the same store overwrites it. pos is the position an error quotes.
std::string_view TStitchSAX::decodeText(std::string_view raw, std::string& store, std::size_t pos) {
    std::string_view text = raw;
    if (std::memchr(raw.data(), '&', raw.size())) {
        decodeEntities(raw, store);
        text = store;
    }
    // ASCII is the same in both encodings, so only non-ASCII UTF-8 text is converted.
    if (!utf8_ || text.empty() || isAscii(text)) return text;
    std::string converted;
    // A failed or empty conversion throws, quoting the last 20 bytes at most.
    if (!Utf8ToCp1251(text, converted) || converted.empty()) {
        const std::size_t tail = std::min<std::size_t>(text.size(), 20);
        positionedError("Bad UTF-8:" + std::string(text.substr(text.size() - tail)), pos);
    }
    store.swap(converted);
    return store;
}

bool TStitchSAX::hasAttribute(std::string_view name) const {
    // A plain search for the usual few attributes, a set for many. The views
    // point into the buffer, which does not change while a tag is cut.
    if (attributeViews_.size() <= kAttributeSetFrom) {
        for (std::string_view v : attributeViews_)
            if (v == name) return true;
        return false;
    }
    return attributeNames_.count(name) != 0;
}

void TStitchSAX::noteAttribute(std::string_view name) {
    attributeViews_.push_back(name);
    // The set is rebuilt from all 17 views when the 17th arrives, which also drops names left from
    // an earlier tag. hasAttribute only consults it after that rebuild.
    if (attributeViews_.size() == kAttributeSetFrom + 1) {
        attributeNames_.clear();
        attributeNames_.insert(attributeViews_.begin(), attributeViews_.end());
    } else if (attributeViews_.size() > kAttributeSetFrom + 1) {
        attributeNames_.insert(name);
    }
}

bool TStitchSAX::cutToken(bool final) {
    const std::size_t size = buffer_.size();
    // With no token pending, blanks are skipped from wherever the last scan stopped. Blanks
    // between tokens and the leading blanks of a text are never reported.
    if (pending_ == npos) {
        std::size_t p = std::max(start_, scan_);
        const char* d = buffer_.data();
        while (p < size && isBlank(d[p])) ++p;
        scan_ = p;
        // Nothing but blanks so far: start_ stays put and scan_ remembers the progress.
        if (p >= size) return false;
        pending_ = p;
        prescan_ = false;
        scanInQuote_ = false;
    }
    const std::size_t p = pending_;
    const char* d = buffer_.data();

    if (d[p] != '<') {
        // Text up to the next "<".
        const void* hit = std::memchr(d + scan_, '<', size - scan_);
        if (!hit) {
            scan_ = size;
            return false;
        }
        const std::size_t lt = std::size_t(static_cast<const char*>(hit) - d);
        // The position of the '<' is the one a conversion error quotes.
        const std::string_view text = decodeText(std::string_view(d + p, lt - p), textStore_, lt);
        // The token is consumed before the handler runs.
        start_ = lt;
        scan_ = lt;
        pending_ = npos;
        onText_(text);
        return true;
    }

    // Two bytes are needed to tell a comment from a tag.
    if (p + 1 >= size) return false;
    if (d[p + 1] == '!') {
        static constexpr std::string_view kOpen = "<!--";
        // A partial "<!" or "<!-" at the buffer end waits for more data. Any other text after "<!"
        // is cut as a tag.
        const std::size_t have = std::min(size - p, kOpen.size());
        if (std::string_view(d + p, have) == kOpen.substr(0, have)) {
            if (have < kOpen.size()) return false;
            // Comment: its text runs to the next "-->".
            std::size_t from = std::max(p + 4, scan_ >= 2 ? scan_ - 2 : 0);
            const std::string_view rest(d + from, size - from);
            const std::size_t end = rest.find("-->");
            if (end == npos) {
                scan_ = size;
                return false;
            }
            const std::size_t close = from + end;
            std::string_view text(d + p + 4, close - (p + 4));
            // Comments are converted like texts but entities are not decoded; textStore_ is shared
            // with text tokens.
            if (utf8_ && !text.empty()) {
                std::string converted;
                if (!isAscii(text)) {
                    if (!Utf8ToCp1251(text, converted) || converted.empty()) {
                        const std::size_t tail = std::min<std::size_t>(text.size(), 20);
                        positionedError("Bad UTF-8:" + std::string(text.substr(text.size() - tail)), close);
                    }
                    textStore_.swap(converted);
                    text = textStore_;
                }
            }
            // Skips the "-->".
            start_ = close + 3;
            scan_ = start_;
            pending_ = npos;
            onComment_(text);
            return true;
        }
    }

    if (!prescan_) {
        // First attempt over what the buffer holds.
        if (cutTag(p, size, final)) return true;
        // Incomplete: wait for the end of the tag with a cheap scan that
        // remembers where it stopped, and cut the tag once it is all there.
        prescan_ = true;
        scan_ = p + 1;
        scanInQuote_ = false;
    }
    std::size_t i = scan_;
    bool inQuote = scanInQuote_;
    // Only double quotes toggle the state, so a '>' inside a double-quoted value does not end the
    // tag; single quotes are plain bytes.
    for (; i < size; ++i) {
        const char c = d[i];
        if (c == '"') inQuote = !inQuote;
        else if (c == '>' && !inQuote) break;
    }
    if (i >= size) {
        scan_ = size;
        // The quote state is saved so the next Feed resumes inside a value.
        scanInQuote_ = inQuote;
        return false;
    }
    return cutTag(p, i + 1, final);
}

// Cuts the tag that starts with "<" at p from the text before limit. Returns
// false when the tag does not end before limit; raises the positioned error
// for a malformed one; otherwise consumes it and dispatches it.
bool TStitchSAX::cutTag(std::size_t p, std::size_t limit, bool final) {
    (void)final;
    const char* d = buffer_.data();
    std::size_t i = p + 1;
    Kind kind = Kind::StartTag;
    if (i >= limit) return false;
    if (d[i] == '?') {
        kind = Kind::Instruction;
        ++i;
    } else if (d[i] == '/') {
        kind = Kind::EndTag;
        ++i;
    }
    const std::size_t nameStart = i;
    // The name ends at a blank, '/', '>' or '?'; a '"', '<' or '=' inside it throws.
    for (; i < limit; ++i) {
        const char c = d[i];
        if (isBlank(c) || c == '/' || c == '>' || c == '?') break;
        if (c == '"' || c == '<' || c == '=') positionedError("", i);
    }
    if (i >= limit) return false;
    // An empty name, as in "< a>" or "</>", throws.
    if (i == nameStart) positionedError("", i);
    const std::string_view name(d + nameStart, i - nameStart);

    attributes_.clear();
    attributeViews_.clear();
    for (;;) {
        while (i < limit && isBlank(d[i])) ++i;
        if (i >= limit) return false;
        const char c = d[i];
        if (c == '/' || c == '>' || c == '?') break;
        // End tags may carry no attributes.
        if (kind == Kind::EndTag) positionedError("", i);
        // Attribute name: up to "=", blanks allowed only before the "=".
        const std::size_t attrStart = i;
        std::size_t attrEnd = npos;
        for (; i < limit; ++i) {
            const char a = d[i];
            if (a == '=') break;
            // Blanks may come only before the '='. Example: in `a = "1"` attrEnd stops at the
            // first blank and i moves on to the '='.
            if (isBlank(a)) {
                attrEnd = i;
                while (i < limit && isBlank(d[i])) ++i;
                if (i >= limit) return false;
                if (d[i] != '=') positionedError("", i);
                break;
            }
            if (a == '"' || a == '/' || a == '<' || a == '>' || a == '?') positionedError("", i);
        }
        if (i >= limit) return false;
        if (attrEnd == npos) attrEnd = i;
        ++i;  // "="
        while (i < limit && isBlank(d[i])) ++i;
        if (i >= limit) return false;
        // Values must be double-quoted; a single quote throws.
        if (d[i] != '"') positionedError("", i);
        const std::size_t valueStart = ++i;
        // The value ends at the next '"', with no escape for quotes inside, which matches the
        // quote toggling of the scan in cutToken.
        const void* q = std::memchr(d + valueStart, '"', limit - valueStart);
        if (!q) return false;
        const std::size_t valueEnd = std::size_t(static_cast<const char*>(q) - d);
        i = valueEnd + 1;
        if (i >= limit) return false;
        const char after = d[i];
        // Something must separate values. Example: `a="1"b="2"` throws at the 'b'.
        if (!(isBlank(after) || after == '/' || after == '>' || after == '?')) positionedError("", i);
        const std::string_view attrName(d + attrStart, attrEnd - attrStart);
        // Checked against the names of this tag only; the error quotes up to the byte after the
        // value.
        if (hasAttribute(attrName)) positionedError("Duplicate attribute: " + std::string(attrName), i);
        TAttributes::Item& item = attributes_.add();
        item.name.assign(attrName);
        noteAttribute(attrName);
        const std::string_view raw(d + valueStart, valueEnd - valueStart);
        // A value is copied raw when it has no '&' and the text is not UTF-8 or the value is
        // empty; otherwise it goes through decodeText.
        if (!std::memchr(raw.data(), '&', raw.size()) && (!utf8_ || raw.empty())) {
            item.value.assign(raw);
        } else {
            const std::string_view value = decodeText(raw, valueStore_, valueEnd);
            item.value.assign(value);
        }
    }

    // Tag end.
    std::size_t end;
    Kind endKind;
    // An instruction must end with "?>", so "<?x a="1">" throws.
    if (d[i] == '>') {
        end = i + 1;
        endKind = kind;
        if (kind == Kind::Instruction) positionedError("", i);
    } else {
        if (i + 1 >= limit) return false;
        if (d[i + 1] != '>') positionedError("", i);
        end = i + 2;
        if (d[i] == '?') {
            // "?>" closes only instructions and "/>" only start tags, so "</a/>" and "<?x/>"
            // throw.
            if (kind != Kind::Instruction) positionedError("", i);
            endKind = Kind::Instruction;
        } else {
            if (kind != Kind::StartTag) positionedError("", i);
            endKind = Kind::EmptyElement;
        }
    }

    // State moves past the tag before any handler runs.
    start_ = end;
    scan_ = end;
    pending_ = npos;
    prescan_ = false;

    switch (endKind) {
    // Reported as a start and an end named with a leading '?', e.g. "?xml". Any instruction whose
    // encoding attribute equals "utf-8" in any case sets utf8_, after onStart_. Its own attribute
    // values were already read the old way, and only Begin clears the flag.
    case Kind::Instruction: {
        nameStore_.assign("?");
        nameStore_.append(name);
        const std::string_view encoding = attributes_.Value("encoding");
        onStart_(nameStore_, attributes_);
        if (equalsNoCase(encoding, "utf-8")) utf8_ = true;
        onEnd_(nameStore_);
        break;
    }
    case Kind::StartTag:
        // The stack grows only past its deepest level so far, and the strings are reused.
        if (depth_ == stack_.size()) stack_.emplace_back();
        stack_[depth_++].assign(name);
        onStart_(name, attributes_);
        break;
    case Kind::EndTag:
        // The end tag must match the innermost open name exactly; this error quotes no text.
        if (depth_ == 0 || stack_[depth_ - 1] != name) plainError("Mismatched tag end: " + std::string(name));
        --depth_;
        onEnd_(name);
        break;
    // "<a/>" reports a start and an end without touching the stack.
    case Kind::EmptyElement:
        onStart_(name, attributes_);
        onEnd_(name);
        break;
    default:
        break;
    }
    return true;
}

} // namespace qvx
