#include "report_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "globals.h"
#include "report_naming.h"

namespace qvx {

namespace {

// A block that ends the sheet. Empty and without height, so the screen
// layout of the copy would not move either.
constexpr char kSheetBreak[] =
    "<div style=\"display:block;height:0;margin:0;padding:0;border:0;"
    "break-after:page;page-break-after:always\"></div>";

// The style sheet links of a report stand in its head: its first mebibyte
// is read for them.
constexpr qint64 kMaxLinkScan = 1 << 20;

// Report files are windows-1251: every byte stays one character.
QString Bytes(const QByteArray& b) { return QString::fromLatin1(b); }
QByteArray Back(const QString& s) { return s.toLatin1(); }

// Path without "." and ".." and with the links of existing parts resolved.
QString CleanPath(const QString& path) {
    const QFileInfo fi(path);
    const QString real = fi.canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : real;
}

bool Inside(const QString& path, const QString& folder) {
    return path.startsWith(folder + u'/');
}

QString AttributeValue(const QString& tag, const QString& name) {
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(tag);
    if (!m.hasMatch()) return {};
    for (int i = 1; i <= 3; ++i)
        if (m.capturedStart(i) >= 0) return m.captured(i);
    return {};
}


// ------------------------------------------------------------ cutting a copy
//
// A copy is cut only where it is of the kind the report pages make: a head
// of meta, title, style and base that names its code page; a body of
// tables, paragraphs, blocks and text formatting, nested as written; style
// that shapes each sheet on its own. The scan follows the browser's reading
// of such markup. Whatever else it meets it does not follow: where that
// touches every sheet (style, the head, the body's own tag) nothing is cut,
// elsewhere nothing from there on.

// Deeper markup than this is not followed: the rest stays in one piece.
constexpr size_t kMaxCutDepth = 256;
// Every document carries the head: a larger one is not copied.
constexpr qsizetype kMaxCutHead = 256 << 10;

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool OneOf(QByteArrayView name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == QByteArrayView(n)) return true;
    return false;
}

// The elements of a body that is cut.
bool IsCutElement(const QByteArray& name) {
    return OneOf(name, {"table", "thead", "tbody", "tfoot", "tr", "td", "th", "caption", "colgroup", "col", "br",
                        "hr", "p", "div", "span", "b", "i", "u", "strong", "em", "font", "small", "big", "sub",
                        "sup", "img", "h1", "h2", "h3", "h4", "h5", "h6", "center"});
}
bool IsVoidElement(const QByteArray& name) { return OneOf(name, {"br", "col", "hr", "img"}); }
// Those the browser opens again after a block that closed them.
bool IsFormattingElement(const QByteArray& name) {
    return OneOf(name, {"b", "i", "u", "strong", "em", "font", "small", "big"});
}
// Those of a table, where the browser's reach of an end tag stops.
bool IsTablePart(const QByteArray& name) {
    return OneOf(name, {"table", "thead", "tbody", "tfoot", "tr", "td", "th", "caption", "colgroup"});
}
// Blocks whose end tag closes what they hold.
bool IsBlockElement(const QByteArray& name) {
    return OneOf(name, {"p", "div", "center", "h1", "h2", "h3", "h4", "h5", "h6"});
}
// Starts that close an open paragraph (the sheet break is a <div>).
bool ClosesParagraph(const QByteArray& name) { return OneOf(name, {"p", "div", "hr", "center"}); }

// Whether an end tag closes, besides its element, the elements above it as
// the browser does: one that it would ignore, or after which it would open
// an element again, is not followed.
bool EndTagCloses(const QByteArray& name, const std::vector<QByteArray>& open, size_t match) {
    // Formatting begun inside a cell ends with the cell.
    bool inCell = OneOf(name, {"td", "th", "caption"});
    for (size_t k = match + 1; k < open.size(); ++k) {
        const QByteArray& e = open[k];
        if (IsFormattingElement(e)) {
            if (!inCell || !IsTablePart(name)) return false;
        } else if (IsTablePart(e)) {
            if (OneOf(e, {"td", "th", "caption"})) inCell = true;
            const bool inside = (name == "table" && e != "table") ||
                                (OneOf(name, {"thead", "tbody", "tfoot"}) && OneOf(e, {"tr", "td", "th"})) ||
                                (name == "tr" && OneOf(e, {"td", "th"}));
            if (!inside) return false;
        } else if (!IsBlockElement(name) && !IsTablePart(name)) {
            return false;
        }
    }
    return true;
}

QByteArray Trimmed(QByteArrayView v) { return v.toByteArray().trimmed(); }

// Declarations of style that shape an element of one sheet; those of the
// root or the body only its text and its edges (its size and display run
// over the sheets).
bool SheetLocalDeclarations(QByteArrayView text, bool rootOrBody) {
    for (const QByteArray& declaration : text.toByteArray().split(';')) {
        const qsizetype colon = declaration.indexOf(':');
        if (colon < 0) {
            if (!declaration.trimmed().isEmpty()) return false;
            continue;
        }
        const QByteArray property = declaration.left(colon).trimmed();
        const QByteArray value = declaration.mid(colon + 1);
        for (const char* bad : {"url(", "attr(", "calc(", "var(", "env(", "expression", "vh", "vw", "vmin", "vmax",
                                "important"})
            if (value.contains(bad)) return false;
        const bool text = property.startsWith("font") || property.startsWith("text-") ||
                          OneOf(property, {"color", "line-height", "letter-spacing", "word-spacing",
                                           "background-color"});
        // The root's and the body's edges are set apart where they do not
        // stand in the whole.
        const bool edge = property.startsWith("border") || property.startsWith("padding") ||
                          property.startsWith("margin");
        const bool box = OneOf(property, {"vertical-align", "white-space", "width", "height", "min-width",
                                          "max-width", "display", "page-break-after", "break-after",
                                          "page-break-inside", "break-inside", "caption-side", "empty-cells",
                                          "table-layout", "visibility"});
        if (!(text || edge || (box && !rootOrBody))) return false;
        // A margin that pulls a sheet up over the one before it.
        if (property.startsWith("margin") && value.contains('-')) return false;
    }
    return true;
}

// A style sheet (lower case) of rules for elements by name, class and id
// only, in @media blocks of media types, with sheet-local declarations.
bool SheetLocalStyle(const QByteArray& css) {
    if (css.contains('\\')) return false;
    QByteArray text;
    text.reserve(css.size());
    for (qsizetype i = 0; i < css.size();) {
        if (css.mid(i, 2) == "/*") {
            const qsizetype end = css.indexOf("*/", i + 2);
            if (end < 0) return false;
            text += ' ';
            i = end + 2;
        } else {
            text += css[i++];
        }
    }
    text.replace("<!--", " ").replace("-->", " ");
    bool inMedia = false;
    for (qsizetype i = 0; i < text.size();) {
        while (i < text.size() && IsHtmlSpace(text[i])) ++i;
        if (i >= text.size()) break;
        if (text[i] == '}') {
            if (!inMedia) return false;
            inMedia = false;
            ++i;
            continue;
        }
        const qsizetype open = text.indexOf('{', i);
        if (open < 0) return false;
        const QByteArray prelude = Trimmed(QByteArrayView(text).sliced(i, open - i));
        if (prelude.contains(';')) return false;
        if (prelude.startsWith('@')) {
            if (inMedia || !prelude.startsWith("@media")) return false;
            for (char c : prelude.mid(6))
                if (!IsAsciiAlpha(c) && c != ',' && !IsHtmlSpace(c)) return false;
            inMedia = true;
            i = open + 1;
            continue;
        }
        bool rootOrBody = false;
        if (prelude.isEmpty()) return false;
        for (const QByteArray& word : QByteArray(prelude).replace(',', ' ').simplified().split(' ')) {
            for (char c : word)
                if (!(IsAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '#'))
                    return false;
            // Every step names its element: one of a sheet's, or the root or
            // the body (a class or id alone might name those, or the head's).
            qsizetype end = 0;
            while (end < word.size() && (IsAsciiAlpha(word[end]) || (word[end] >= '0' && word[end] <= '9'))) ++end;
            const QByteArray element = word.left(end);
            if (element == "html" || element == "body")
                rootOrBody = true;
            else if (!IsCutElement(element))
                return false;
        }
        const qsizetype close = text.indexOf('}', open + 1);
        if (close < 0) return false;
        const QByteArrayView declarations = QByteArrayView(text).sliced(open + 1, close - open - 1);
        if (declarations.contains('{') || !SheetLocalDeclarations(declarations, rootOrBody)) return false;
        i = close + 1;
    }
    return !inMedia;
}

// The value of a tag's style attribute (lower case), empty without one;
// false where the tag may hold more than one.
bool StyleAttribute(const QByteArray& lowerTag, QByteArray& value) {
    value.clear();
    qsizetype at = -1, from = 0;
    int found = 0;
    // Wherever "style" is followed by '=': after a space, a slash or a
    // quote the browser takes it for the attribute.
    while ((from = lowerTag.indexOf("style", from)) >= 0) {
        qsizetype k = from + 5;
        while (k < lowerTag.size() && IsHtmlSpace(lowerTag[k])) ++k;
        if (k < lowerTag.size() && lowerTag[k] == '=') {
            ++found;
            at = k + 1;
        }
        from += 5;
    }
    if (found > 1) return false;
    if (at < 0) return true;
    while (at < lowerTag.size() && IsHtmlSpace(lowerTag[at])) ++at;
    if (at >= lowerTag.size()) return true;
    const char quote = lowerTag[at];
    if (quote == '"' || quote == '\'') {
        const qsizetype end = lowerTag.indexOf(quote, at + 1);
        value = lowerTag.mid(at + 1, end < 0 ? -1 : end - at - 1);
    } else {
        qsizetype end = at;
        while (end < lowerTag.size() && !IsHtmlSpace(lowerTag[end]) && lowerTag[end] != '>') ++end;
        value = lowerTag.mid(at, end - at);
    }
    return true;
}

qsizetype FindFrom(const QByteArray& html, const char* what, qsizetype from) {
    return html.indexOf(QByteArrayView(what), from);
}

// From just after a tag's name to just after its '>', quoted values read as
// the browser reads them; -1 when the file ends inside the tag.
qsizetype SkipTagRest(const QByteArray& html, qsizetype i) {
    const char* d = html.constData();
    const qsizetype n = html.size();
    enum { BeforeName, Name, AfterName, BeforeValue, Unquoted } state = BeforeName;
    while (i < n) {
        const char c = d[i];
        switch (state) {
        case BeforeName:
            if (c == '>') return i + 1;
            if (!IsHtmlSpace(c) && c != '/') state = Name;
            break;
        case Name:
            if (c == '>') return i + 1;
            if (IsHtmlSpace(c) || c == '/') state = AfterName;
            else if (c == '=') state = BeforeValue;
            break;
        case AfterName:
            if (c == '>') return i + 1;
            if (c == '=') state = BeforeValue;
            else if (!IsHtmlSpace(c) && c != '/') state = Name;
            break;
        case BeforeValue:
            if (c == '>') return i + 1;
            if (c == '"' || c == '\'') {
                const qsizetype close = html.indexOf(c, i + 1);
                if (close < 0) return -1;
                i = close;
                state = BeforeName;
            } else if (!IsHtmlSpace(c)) {
                state = Unquoted;
            }
            break;
        case Unquoted:
            if (c == '>') return i + 1;
            if (IsHtmlSpace(c)) state = BeforeName;
            break;
        }
        ++i;
    }
    return -1;
}

struct TCopyCuts {
    qsizetype BodyTag = -1;      // where the body's start tag begins
    qsizetype BodyContent = -1;  // just after it
    QList<qsizetype> Cuts;       // just after each sheet break in the body itself
    qsizetype LastContent = -1;  // the last text or start tag in the body
};

TCopyCuts FindCuts(const QByteArray& html) {
    TCopyCuts out;
    const char* d = html.constData();
    const qsizetype n = html.size();
    const qsizetype breakSize = qsizetype(sizeof(kSheetBreak) - 1);
    std::vector<QByteArray> open;
    // A byte order mark is no text, and names the code page.
    const bool marked = html.startsWith("\xEF\xBB\xBF");
    qsizetype i = marked ? 3 : 0;
    bool inBody = false, codePage = marked;
    auto hasText = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k)
            if (!IsHtmlSpace(d[k])) return true;
        return false;
    };
    while (i < n) {
        const qsizetype lt = html.indexOf('<', i);
        if (hasText(i, lt < 0 ? n : lt)) {
            if (!inBody) return {};
            out.LastContent = i;
        }
        if (lt < 0 || lt + 1 >= n) break;
        i = lt;
        const char c = d[i + 1];
        if (c == '!') {
            if (html.mid(i, 4) == "<!--") {
                if (i + 4 < n && d[i + 4] == '>') { i += 5; continue; }
                if (i + 5 < n && d[i + 4] == '-' && d[i + 5] == '>') { i += 6; continue; }
                // Up to "-->" or "--!>".
                qsizetype dash = i + 4, end = -1;
                while ((dash = FindFrom(html, "--", dash)) >= 0) {
                    if (dash + 2 < n && d[dash + 2] == '>') {
                        end = dash + 3;
                        break;
                    }
                    if (dash + 3 < n && d[dash + 2] == '!' && d[dash + 3] == '>') {
                        end = dash + 4;
                        break;
                    }
                    ++dash;
                }
                if (end < 0) break;
                i = end;
                continue;
            }
            const qsizetype gt = html.indexOf('>', i + 2);
            if (gt < 0) break;
            i = gt + 1;
            continue;
        }
        if (c == '?') {
            const qsizetype gt = html.indexOf('>', i + 2);
            if (gt < 0) break;
            i = gt + 1;
            continue;
        }
        const bool endTag = c == '/';
        qsizetype j = endTag ? i + 2 : i + 1;
        if (j >= n) break;
        if (!IsAsciiAlpha(d[j])) {
            if (!endTag) {
                // A '<' of text.
                if (!inBody) return {};
                out.LastContent = i;
                ++i;
                continue;
            }
            if (d[j] == '>') { i = j + 1; continue; }
            const qsizetype gt = html.indexOf('>', j);
            if (gt < 0) break;
            i = gt + 1;
            continue;
        }
        const qsizetype nameStart = j;
        while (j < n && !IsHtmlSpace(d[j]) && d[j] != '/' && d[j] != '>') ++j;
        const QByteArray name = html.mid(nameStart, j - nameStart).toLower();
        const qsizetype tagStart = i;
        i = SkipTagRest(html, j);
        if (i < 0) break;

        if (endTag) {
            if (!inBody) {
                if (!OneOf(name, {"head", "html", "meta", "title", "style", "base"})) return {};
                continue;
            }
            for (size_t k = open.size(); k-- > 0;)
                if (open[k] == name) {
                    if (!EndTagCloses(name, open, k)) return out;
                    open.resize(k);
                    break;
                }
            continue;
        }
        const QByteArray tag = html.mid(tagStart, i - tagStart).toLower();
        if (name == "head") continue;
        if (name == "html" || name == "body") {
            // The root's and the body's own tags are in every document:
            // their attributes name no style or edge of their own, and
            // another such tag would give them new ones.
            if (inBody || tag.contains("style") || tag.contains("margin") || tag.contains("background")) return {};
            if (name == "body") {
                if (!codePage) return {};
                inBody = true;
                out.BodyTag = tagStart;
                out.BodyContent = i;
            }
            continue;
        }
        if (!inBody) {
            // The head: a code page named, style of single sheets.
            if (!OneOf(name, {"meta", "title", "style", "base"})) return {};
            if (name == "meta" && tag.contains("charset")) codePage = true;
        } else {
            out.LastContent = tagStart;
            // Style, links and code pages of the body are the whole report's.
            if (OneOf(name, {"style", "link", "meta", "base"})) return {};
            if (!IsCutElement(name)) return out;
            QByteArray style;
            if (!StyleAttribute(tag, style) || style.contains('\\') || !SheetLocalDeclarations(style, false))
                return {};
        }
        if (name == "title" || name == "style") {
            // Text up to "</name" followed by the end of the name.
            qsizetype k = i;
            for (;;) {
                k = html.indexOf("</", k);
                if (k < 0 || k + 2 + name.size() > n) return {};
                const qsizetype after = k + 2 + name.size();
                if (html.mid(k + 2, name.size()).toLower() == name &&
                    (after == n || IsHtmlSpace(d[after]) || d[after] == '/' || d[after] == '>'))
                    break;
                k += 2;
            }
            if (name == "style" && !SheetLocalStyle(html.mid(i, k - i).toLower())) return {};
            i = k;
            continue;
        }
        if (!inBody) continue;
        // A part of a table stands in a table, or the browser drops it.
        if (IsTablePart(name) && name != "table") {
            const QByteArray top = open.empty() ? QByteArray() : open.back();
            const bool placed =
                OneOf(name, {"td", "th"}) ? OneOf(top, {"tr", "td", "th"})
                : name == "tr" ? OneOf(top, {"table", "thead", "tbody", "tfoot", "colgroup", "tr", "td", "th"})
                : OneOf(name, {"thead", "tbody", "tfoot"}) ? OneOf(top, {"table", "colgroup"})
                                                           : top == "table";
            if (!placed) return out;
        }
        if (name == "col" && (open.empty() || !OneOf(open.back(), {"table", "colgroup"}))) return out;
        if (ClosesParagraph(name))
            while (!open.empty() && open.back() == "p") open.pop_back();
        if (IsVoidElement(name)) continue;
        if (name == "div" && open.empty() && n - tagStart >= breakSize &&
            std::memcmp(d + tagStart, kSheetBreak, size_t(breakSize)) == 0) {
            i = tagStart + breakSize;
            out.Cuts << i;
            continue;
        }
        open.push_back(name);
        if (open.size() > kMaxCutDepth) break;
    }
    return out;
}

} // namespace

QList<QByteArray> SplitPrintableReport(const QByteArray& html, int maxParts, qint64 minPartBytes) {
    const QList<QByteArray> whole{html};
    minPartBytes = std::max<qint64>(minPartBytes, 1);
    if (maxParts <= 1 || html.size() / 2 < minPartBytes) return whole;
    const TCopyCuts found = FindCuts(html);
    if (found.BodyContent < 0 || found.Cuts.isEmpty() || found.BodyContent > kMaxCutHead) return whole;
    const qint64 body = html.size() - found.BodyContent;
    const qint64 parts = std::min<qint64>(maxParts, body / minPartBytes);
    if (parts <= 1) return whole;
    const qint64 share = body / parts;
    // For each share's end the cut nearest to it; a piece holds something
    // of the body.
    QList<qsizetype> cuts;
    qsizetype last = found.BodyContent;
    for (qint64 k = 1; k < parts; ++k) {
        const qsizetype target = found.BodyContent + qsizetype(share * k);
        const auto hi = std::lower_bound(found.Cuts.cbegin(), found.Cuts.cend(), target);
        qsizetype pick = -1;
        if (hi != found.Cuts.cend()) pick = *hi;
        if (hi != found.Cuts.cbegin() && (pick < 0 || target - *(hi - 1) < pick - target)) pick = *(hi - 1);
        if (pick <= last || pick >= found.LastContent) continue;
        cuts << pick;
        last = pick;
    }
    if (cuts.isEmpty()) return whole;
    const QByteArray head = html.left(found.BodyTag);
    const QByteArray bodyTag = html.mid(found.BodyTag, found.BodyContent - found.BodyTag);
    // The root and the body begin in the first document and end in the
    // last: the others have no top or bottom edge of theirs.
    static const QByteArray kNoTop =
        "<style>html,body{margin-top:0!important;padding-top:0!important;border-top:0!important}</style>";
    static const QByteArray kNoBottom =
        "<style>html,body{margin-bottom:0!important;padding-bottom:0!important;border-bottom:0!important}</style>";
    // After a sheet break the browser keeps the top margin of what follows,
    // at the top of a document it drops it: a line of no height in effect
    // (one pixel, and one pixel less margin) stands before the first sheet.
    static const QByteArray kKeepMargin = "<div style=\"height:1px;margin:0 0 -1px 0;padding:0;border:0\"></div>";
    QList<QByteArray> out;
    qsizetype from = found.BodyContent;
    cuts << html.size();
    for (qsizetype cut : cuts) {
        const bool first = out.isEmpty(), last = cut == html.size();
        QByteArray doc;
        doc.reserve(found.BodyContent + kNoTop.size() + kNoBottom.size() + kKeepMargin.size() + (cut - from));
        doc += head;
        if (!first) doc += kNoTop;
        if (!last) doc += kNoBottom;
        doc += bodyTag;
        if (!first) doc += kKeepMargin;
        doc += QByteArrayView(html).sliced(from, cut - from);
        out << doc;
        from = cut;
    }
    return out;
}

QByteArray PrintableReportHtml(const QByteArray& html, const QString& reportPath) {
    QString text = Bytes(html);
    static const QRegularExpression br(QStringLiteral("<br\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(text.size() + 1024);
    qsizetype from = 0;
    for (auto it = br.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedEnd() - from);
        from = m.capturedEnd();
        const QStringList classes =
            AttributeValue(m.captured(), QStringLiteral("class")).split(u' ', Qt::SkipEmptyParts);
        if (classes.contains(QStringLiteral("pagebreak"), Qt::CaseInsensitive)) out += QLatin1String(kSheetBreak);
    }
    out += QStringView(text).mid(from);

    const QString folder = QFileInfo(reportPath).absolutePath();
    QString base = QUrl::fromLocalFile(folder + u'/').toString(QUrl::FullyEncoded);
    base.replace(u'"', QStringLiteral("%22"));
    const QString baseTag = QStringLiteral("<base href=\"%1\">").arg(base);
    static const QRegularExpression head(QStringLiteral("<head\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch h = head.match(out);
    if (h.hasMatch())
        out.insert(h.capturedEnd(), baseTag);
    else
        out.prepend(baseTag);
    return Back(out);
}

double PrintableWidthPx(double printableWidthPt) { return printableWidthPt * 96.0 / 72.0; }

double PrintZoom(double contentWidthPx, double printableWidthPx) {
    if (!std::isfinite(contentWidthPx) || !std::isfinite(printableWidthPx) || printableWidthPx <= 0 ||
        contentWidthPx <= printableWidthPx)
        return 1.0;
    // A pixel to spare for the browser's rounding of the page width; the
    // zoom goes into the style in four decimals, rounded down.
    const double zoom = std::floor((printableWidthPx - 1.0) / contentWidthPx * 10000.0) / 10000.0;
    return std::max(zoom, kMinPrintZoom);
}

QString ReportTitleText(const QString& title) {
    QString out = title.simplified();
    out.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return out;
}

QStringList LinkedStyleSheets(const QByteArray& html) {
    QStringList out;
    static const QRegularExpression link(QStringLiteral("<link\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QString text = Bytes(html);
    for (auto it = link.globalMatch(text); it.hasNext();) {
        const QString tag = it.next().captured();
        if (AttributeValue(tag, QStringLiteral("rel")).compare(QStringLiteral("stylesheet"), Qt::CaseInsensitive) != 0)
            continue;
        const QString href = AttributeValue(tag, QStringLiteral("href"));
        if (!href.isEmpty()) out << href;
    }
    return out;
}

TReportFileRules TReportFileRules::ForReport(const QString& reportPath) {
    TReportFileRules r;
    if (reportPath.isEmpty()) return r;
    const QString report = CleanPath(reportPath);
    r.AllowFile(report);
    r.AllowFolder(ReportFilesDirOf(report));
    const QString folder = QFileInfo(report).absolutePath();
    QFile f;
    if (OpenRegularFile(f, report) != TFileRead::Ok) return r;
    const QUrl base = QUrl::fromLocalFile(folder + u'/');
    for (const QString& href : LinkedStyleSheets(f.read(kMaxLinkScan))) {
        const QUrl url = base.resolved(QUrl(href));
        if (!url.isLocalFile()) continue;
        const QString path = CleanPath(url.toLocalFile());
        // Only what lies beside the report (or below it).
        if (Inside(path, CleanPath(folder))) r.AllowFile(path);
    }
    return r;
}

void TReportFileRules::AllowFile(const QString& path) {
    if (!path.isEmpty()) files_ << CleanPath(path);
}

void TReportFileRules::AllowFolder(const QString& path) {
    if (!path.isEmpty()) folders_ << CleanPath(path);
}

bool TReportFileRules::Allows(const QString& localPath) const {
    if (localPath.isEmpty()) return false;
    const QString path = CleanPath(localPath);
    if (files_.contains(path)) return true;
    for (const QString& folder : folders_)
        if (Inside(path, folder)) return true;
    return false;
}

bool TReportFileRules::Allows(const QUrl& url) const {
    return url.isLocalFile() && url.host().isEmpty() && Allows(url.toLocalFile());
}

} // namespace qvx
