// TXmlDocument: a parsed XML document (libxml2), read-only, with the few
// node operations the viewer needs. Documents declaring windows-1251 or
// utf-8 are read alike; no network, no DTD loading, no entity expansion.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct _xmlDoc;
struct _xmlNode;

namespace qvx {

// An element of a document, or the null element. Reading a missing child or
// attribute gives a null element or an empty text, never an error.
class TXmlElement {
public:
    TXmlElement() = default;
    explicit TXmlElement(_xmlNode* node) : node_(node) {}

    bool IsNull() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }

    QString Name() const;                       // local name
    // The namespace of the element; empty when it has none.
    QString NamespaceUri() const;
    // Namespace and local name as one text: "{namespace}name", or the local
    // name alone for an element in no namespace.
    QString ExpandedName() const;
    // Attributes are looked for as a style sheet's @name selects them: the
    // element's own attribute of that name in no namespace (a prefixed one,
    // q:name, is another attribute; a default that a document type declares
    // is none).
    bool HasAttr(const char* name) const;
    QString Attr(const char* name) const;       // its text; entity references not expanded; empty when absent
    // The attribute's whole value, entities expanded: what a style sheet
    // reads as its value.
    QString WholeAttr(const char* name) const;
    // Text of the element: its text and CDATA children joined, leading and
    // trailing white space removed. Entity references are not expanded.
    QString Text() const;
    // All the text within the element, its descendants' and that of the
    // entities it refers to, in order: what a style sheet reads as its
    // value.
    QString WholeText() const;

    QList<TXmlElement> Children() const;        // element children, in order
    int ChildCount() const;                     // number of element children
    TXmlElement Child(const char* name) const;  // first element child of that local name
    TXmlElement ChildAt(int index) const;       // element child by position

    _xmlNode* Handle() const { return node_; }

private:
    _xmlNode* node_ = nullptr;
};

class TXmlDocument {
public:
    // Largest document text accepted.
    static constexpr qsizetype kMaxDocumentSize = qsizetype(64) << 20;

    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;
    TXmlDocument(TXmlDocument&&) noexcept;
    TXmlDocument& operator=(TXmlDocument&&) noexcept;

    // Parses text; on failure the document is inactive and Error() says why.
    bool LoadFromText(const QByteArray& text);
    // The same over a regular file of at most kMaxDocumentSize bytes (ReadRegularFile).
    bool LoadFromFile(const QString& path);
    void Clear();

    bool Active() const { return doc_ != nullptr; }
    const QString& Error() const { return error_; }
    // The file last loaded by LoadFromFile (empty for a text).
    const QString& FileName() const { return fileName_; }
    // The text as given (before any conversion).
    const QByteArray& Text() const { return text_; }

    TXmlElement Root() const;
    // For the XSL transformation of reports: the libxml2 document.
    _xmlDoc* Handle() const { return doc_; }

private:
    _xmlDoc* doc_ = nullptr;
    QString error_;
    QString fileName_;
    QByteArray text_;
};

// The encoding named in an XML declaration, lower case; empty when none.
QByteArray DeclaredEncoding(const QByteArray& text);

} // namespace qvx
