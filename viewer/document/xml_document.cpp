/*
 * Wraps a libxml2 tree for reading. TXmlDocument owns the parsed xmlDoc and frees it in Clear,
 * which each load, the destructor and move assignment call first. LoadFromFile reads the file and
 * passes the bytes to LoadFromText. That converts windows-1251 input itself, using
 * DeclaredEncoding to spot it, and leaves other encodings to libxml2. TXmlElement only points at a
 * node of such a tree, so it is usable only while its document stays loaded. Failures are kept as
 * text in error_ rather than thrown.
 */
#include "xml_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstring>

#include "codepage.h"
#include "globals.h"

namespace qvx {
namespace {

// No network, no DTD loading, no entity substitution; libxml2's own limits on
// text nodes and nesting stay on (no XML_PARSE_HUGE).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void initParser() {
    // Function-local static initialization runs xmlInitParser exactly once, even with concurrent
    // first calls.
    static const bool done = [] {
        xmlInitParser();
        return true;
    }();
    (void)done;
}

// libxml2 strings are UTF-8; a null one gives a null QString.
QString fromXml(const xmlChar* s) { return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString(); }

// Exact comparisons; DeclaredEncoding lowercases first, so case does not matter.
bool isCp1251(const QByteArray& enc) {
    return enc == "windows-1251" || enc == "cp1251" || enc == "win-1251" || enc == "x-cp1251";
}

// The element's own attribute of that name in no namespace, without the
// defaults of a document type (xmlHasProp matches a name in any namespace,
// and both it and xmlHasNsProp give a declaration of the document type for
// an attribute that is not there).
const xmlAttr* plainAttr(const xmlNode* node, const char* name) {
    if (!node || node->type != XML_ELEMENT_NODE) return nullptr;
    for (const xmlAttr* a = node->properties; a; a = a->next)
        if (!a->ns && std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0) return a;
    return nullptr;
}

} // namespace

QString TXmlElement::Name() const { return node_ ? fromXml(node_->name) : QString(); }

QString TXmlElement::NamespaceUri() const { return node_ && node_->ns ? fromXml(node_->ns->href) : QString(); }

QString TXmlElement::ExpandedName() const {
    if (!node_ || !node_->ns) return Name();
    // Example: namespace "urn:x" and name "a" give "{urn:x}a".
    return u'{' + NamespaceUri() + u'}' + Name();
}

bool TXmlElement::HasAttr(const char* name) const { return plainAttr(node_, name) != nullptr; }

QString TXmlElement::Attr(const char* name) const {
    const xmlAttr* attr = plainAttr(node_, name);
    if (!attr) return QString();
    // The attribute's own text nodes; entity references are not expanded.
    QString value;
    // Only text children count; an unexpanded entity reference between them adds nothing.
    for (const xmlNode* c = attr->children; c; c = c->next)
        if (c->type == XML_TEXT_NODE) value += fromXml(c->content);
    return value;
}

QString TXmlElement::WholeAttr(const char* name) const {
    const xmlAttr* attr = plainAttr(node_, name);
    if (!attr) return QString();
    // With inLine 1 the entity references are replaced by their content. The string belongs to the
    // caller, hence the xmlFree.
    xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
    const QString out = fromXml(value);
    xmlFree(value);
    return out;
}

QString TXmlElement::Text() const {
    if (!node_) return QString();
    QByteArray text;
    // Bytes are joined before one UTF-8 conversion. Text of child elements is left out, and only
    // the ends are trimmed.
    for (const xmlNode* c = node_->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            text += reinterpret_cast<const char*>(c->content);
    return QString::fromUtf8(text).trimmed();
}

QString TXmlElement::WholeText() const {
    if (!node_) return QString();
    // Returns the text of all descendants in a caller-owned string, or null.
    xmlChar* text = xmlNodeGetContent(node_);
    const QString out = text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
    xmlFree(text);
    return out;
}

QList<TXmlElement> TXmlElement::Children() const {
    QList<TXmlElement> list;
    if (!node_) return list;
    for (xmlNode* c = node_->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) list << TXmlElement(c);
    return list;
}

int TXmlElement::ChildCount() const {
    int n = 0;
    if (node_)
        for (const xmlNode* c = node_->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) ++n;
    return n;
}

TXmlElement TXmlElement::Child(const char* name) const {
    if (!node_) return TXmlElement();
    for (xmlNode* c = node_->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(c->name), name) == 0)
            return TXmlElement(c);
    return TXmlElement();
}

TXmlElement TXmlElement::ChildAt(int index) const {
    if (!node_ || index < 0) return TXmlElement();
    for (xmlNode* c = node_->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && index-- == 0) return TXmlElement(c);
    return TXmlElement();
}

TXmlDocument::TXmlDocument() = default;

TXmlDocument::~TXmlDocument() { Clear(); }

TXmlDocument::TXmlDocument(TXmlDocument&& other) noexcept
    : doc_(other.doc_), error_(std::move(other.error_)), fileName_(std::move(other.fileName_)),
      text_(std::move(other.text_)) {
    // The source gives up the tree, so its destructor will not free it.
    other.doc_ = nullptr;
}

TXmlDocument& TXmlDocument::operator=(TXmlDocument&& other) noexcept {
    if (this != &other) {
        // The tree held before is freed before this one takes the other's.
        Clear();
        doc_ = other.doc_;
        other.doc_ = nullptr;
        error_ = std::move(other.error_);
        fileName_ = std::move(other.fileName_);
        text_ = std::move(other.text_);
    }
    return *this;
}

void TXmlDocument::Clear() {
    if (doc_) xmlFreeDoc(doc_);
    doc_ = nullptr;
    error_.clear();
    fileName_.clear();
    text_.clear();
}

bool TXmlDocument::LoadFromText(const QByteArray& text) {
    Clear();
    initParser();
    // The text is kept even when loading fails.
    text_ = text;
    if (text.size() > kMaxDocumentSize) {
        error_ = QStringLiteral("document too large");
        return false;
    }
    if (text.isEmpty()) {
        error_ = QStringLiteral("empty document");
        return false;
    }
    const QByteArray encoding = DeclaredEncoding(text);
    xmlResetLastError();
    // The bytes are converted to UTF-8 by the code's own table and parsed as UTF-8.
    // XML_PARSE_IGNORE_ENC stops the declared windows-1251 from being applied to the already
    // converted bytes.
    if (isCp1251(encoding)) {
        // Our own table; the declaration is then ignored.
        const std::string utf8 = Cp1251ToUtf8(std::string_view(text.constData(), std::size_t(text.size())));
        doc_ = xmlReadMemory(utf8.data(), int(utf8.size()), nullptr, "UTF-8", kParseOptions | XML_PARSE_IGNORE_ENC);
    } else {
        // Other encodings are left to libxml2's own detection from the declaration or byte order
        // mark.
        doc_ = xmlReadMemory(text.constData(), int(text.size()), nullptr, nullptr, kParseOptions);
    }
    // A parse without a root element counts as a failure.
    if (doc_ && !xmlDocGetRootElement(doc_)) {
        xmlFreeDoc(doc_);
        doc_ = nullptr;
    }
    if (!doc_) {
        // The last libxml2 error is read, then reset.
        const xmlError* err = xmlGetLastError();
        error_ = err && err->message ? QString::fromUtf8(err->message).trimmed() : QStringLiteral("not well-formed");
        xmlResetLastError();
        return false;
    }
    return true;
}

bool TXmlDocument::LoadFromFile(const QString& path) {
    Clear();
    QByteArray text;
    QString reason;
    const TFileRead read = ReadRegularFile(path, kMaxDocumentSize, text, &reason);
    if (read != TFileRead::Ok) {
        // A too-large file gives the same message as a too-large text.
        error_ = read == TFileRead::TooLarge ? QStringLiteral("document too large") : reason;
        fileName_ = path;
        return false;
    }
    const bool ok = LoadFromText(text);
    // Set after LoadFromText, whose Clear would empty it.
    fileName_ = path;
    return ok;
}

TXmlElement TXmlDocument::Root() const { return TXmlElement(doc_ ? xmlDocGetRootElement(doc_) : nullptr); }

QByteArray DeclaredEncoding(const QByteArray& text) {
    // A UTF-8 byte order mark is skipped.
    qsizetype i = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (text.mid(i, 5) != "<?xml") return QByteArray();
    const qsizetype end = text.indexOf("?>", i);
    // The declaration must close within 512 bytes of its start.
    if (end < 0 || end - i > 512) return QByteArray();
    const QByteArray decl = text.mid(i, end - i);
    // The first "encoding" in the declaration is used. Example: `<?xml version="1.0" encoding =
    // 'Windows-1251'?>` gives "windows-1251".
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0) return QByteArray();
    qsizetype p = at + 8;
    while (p < decl.size() && (decl[p] == ' ' || decl[p] == '\t' || decl[p] == '\r' || decl[p] == '\n')) ++p;
    if (p >= decl.size() || decl[p] != '=') return QByteArray();
    ++p;
    while (p < decl.size() && (decl[p] == ' ' || decl[p] == '\t' || decl[p] == '\r' || decl[p] == '\n')) ++p;
    if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\'')) return QByteArray();
    const char quote = decl[p++];
    const qsizetype close = decl.indexOf(quote, p);
    if (close < 0) return QByteArray();
    return decl.mid(p, close - p).toLower();
}

} // namespace qvx
