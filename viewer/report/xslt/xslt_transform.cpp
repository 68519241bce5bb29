#include "xslt_transform.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlIO.h>
#include <libxml/xpath.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace qvx::xslt {

using xslproto::TXslOutcome;

namespace {

// The bounds of steps of one transformation. The kits' sheets take a few
// thousand steps (2 ms the longest, on a log of 100,000 frames); a million
// instructions and fifty million XPath operations take a second or two.
constexpr long long kMaxInstructions = 1'000'000;
constexpr unsigned long kMaxXPathOperations = 50'000'000;
constexpr int kMaxTemplateDepth = 1000;

// The source documents are read as the viewer reads the log's documents: no
// network, no DTD loading, no entity substitution, libxml2's own limits on
// text nodes and nesting kept.
constexpr int kSourceOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
// The sheet: no network, no DTD, no entity substitution either.
constexpr int kSheetOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// Whether libxml2 or libxslt was refused memory since it was last cleared:
// their allocation functions note it. Beyond the note, what they do with a
// refusal is theirs; should they fail on it, the process ends and the
// viewer names the sheet.
bool gRefused = false;

void* noteMalloc(std::size_t n) {
    void* p = std::malloc(n);
    if (!p) gRefused = true;
    return p;
}

void* noteRealloc(void* p, std::size_t n) {
    void* q = std::realloc(p, n);
    if (!q && n != 0) gRefused = true;
    return q;
}

char* noteStrdup(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    void* p = noteMalloc(n);
    if (p) std::memcpy(p, s, n);
    return static_cast<char*>(p);
}

// Every document load that a style sheet may ask for (document(), import,
// include) comes here and gets nothing.
xmlDocPtr refuseLoad(const xmlChar*, xmlDictPtr, int, void*, xsltLoadType) { return nullptr; }

void silent(void*, const char*, ...) {}

// Instructions left to a transformation; its context carries them.
struct TStepBudget {
    long long Left = kMaxInstructions;
    bool Spent = false;
};

// libxslt calls this before every instruction of a context whose debug
// status is set: the count of steps, and the stop when they are spent.
void countStep(xmlNodePtr, xmlNodePtr, xsltTemplatePtr, xsltTransformContextPtr ctxt) {
    if (!ctxt || !ctxt->_private) return;
    auto* budget = static_cast<TStepBudget*>(ctxt->_private);
    if (--budget->Left >= 0 || budget->Spent) return;
    budget->Spent = true;
    ctxt->state = XSLT_STATE_STOPPED;
}

int noteCall(xsltTemplatePtr, xmlNodePtr) { return 0; }
void dropCall() {}

void forbidAll(xsltSecurityPrefsPtr prefs) {
    for (xsltSecurityOption o : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                 XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs, o, xsltSecurityForbid);
}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
    void operator()(xsltTransformContext* c) const { xsltFreeTransformContext(c); }
};
struct PrefsFree {
    void operator()(xsltSecurityPrefs* p) const { xsltFreeSecurityPrefs(p); }
};

// The serialised result, up to its bound.
struct TOutput {
    std::string* Text;
    std::size_t Max;
    bool Over = false;
    bool Refused = false;
};

int writeOutput(void* context, const char* buffer, int len) {
    auto* out = static_cast<TOutput*>(context);
    if (len < 0) return -1;
    const auto n = static_cast<std::size_t>(len);
    if (out->Text->size() > out->Max || n > out->Max - out->Text->size()) {
        out->Over = true;
        return -1;
    }
    try {
        out->Text->append(buffer, n);
    } catch (const std::bad_alloc&) {
        out->Refused = true;
        return -1;
    }
    return len;
}

int closeOutput(void*) { return 0; }

} // namespace

void InitTransforms() {
    xmlMemSetup(std::free, noteMalloc, noteRealloc, noteStrdup);
    xmlInitParser();
    xsltInit();
    xmlSetGenericErrorFunc(nullptr, silent);
    xsltSetGenericErrorFunc(nullptr, silent);
    xsltSetLoaderFunc(refuseLoad);
    // The defaults forbid as well, for anything that bypasses a context.
    if (xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs()) {
        forbidAll(prefs);
        xsltSetDefaultSecurityPrefs(prefs);
    }
    // The step count rides on the debugger's hooks; only the contexts of
    // Transform ask for them.
    static void* hooks[3] = {reinterpret_cast<void*>(&countStep), reinterpret_cast<void*>(&noteCall),
                             reinterpret_cast<void*>(&dropCall)};
    xsltSetDebuggerCallbacks(3, hooks);
}

void WarmUp() {
    static const char kSheet[] =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"html\" encoding=\"windows-1251\"/><xsl:template match=\"/\">"
        "<p><xsl:value-of select=\"count(//a[@v &gt; 0]) + string-length(concat(name(/*), 'x'))\"/></p>"
        "</xsl:template></xsl:stylesheet>";
    TXslOutcome why = TXslOutcome::Done;
    xsltStylesheetPtr sheet = ReadSheet(kSheet, why);
    xmlDocPtr source = ReadSource("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><a v=\"1\"/></r>", why);
    std::string output;
    if (sheet && source) Transform(source, sheet, 1 << 10, output);
    if (source) xmlFreeDoc(source);
    if (sheet) xsltFreeStylesheet(sheet);
}

_xmlDoc* ReadSource(std::string_view text, TXslOutcome& why) {
    gRefused = false;
    why = TXslOutcome::SourceUnreadable;
    if (text.empty() || text.size() > std::size_t(INT_MAX)) return nullptr;
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, kSourceOptions);
    if (doc && (!xmlDocGetRootElement(doc) || gRefused)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (gRefused) why = TXslOutcome::MemoryRefused;
    return doc;
}

_xsltStylesheet* ReadSheet(std::string_view text, TXslOutcome& why) {
    gRefused = false;
    why = TXslOutcome::SheetUnreadable;
    if (text.empty() || text.size() > std::size_t(INT_MAX)) return nullptr;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(text.data(), int(text.size()), "report.xsl", nullptr, kSheetOptions));
    if (!doc) {
        if (gRefused) why = TXslOutcome::MemoryRefused;
        return nullptr;
    }
    // The style sheet owns the document from here on, also when it fails.
    xsltStylesheetPtr style = xsltParseStylesheetDoc(doc.get());
    if (style) doc.release();
    why = gRefused ? TXslOutcome::MemoryRefused : TXslOutcome::SheetError;
    if (!style) return nullptr;
    if (style->errors > 0 || gRefused) {
        xsltFreeStylesheet(style);
        return nullptr;
    }
    // Output as UTF-8 whatever the sheet declares; the report is recoded as
    // a whole when it is written.
    xmlFree(style->encoding);
    style->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
    if (!style->encoding) {
        why = TXslOutcome::MemoryRefused;
        xsltFreeStylesheet(style);
        return nullptr;
    }
    return style;
}

TXslOutcome Transform(_xmlDoc* source, _xsltStylesheet* sheet, std::size_t maxOutput, std::string& output) {
    output.clear();
    gRefused = false;
    std::unique_ptr<xmlDoc, DocFree> input(xmlCopyDoc(source, 1));
    if (!input) return TXslOutcome::MemoryRefused;
    std::unique_ptr<xsltTransformContext, CtxtFree> ctxt(xsltNewTransformContext(sheet, input.get()));
    std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
    if (!ctxt || !prefs) return TXslOutcome::MemoryRefused;
    forbidAll(prefs.get());
    if (xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get()) != 0) return TXslOutcome::Failed;
    xsltSetTransformErrorFunc(ctxt.get(), nullptr, silent);
    ctxt->maxTemplateDepth = kMaxTemplateDepth;
    TStepBudget budget;
    ctxt->_private = &budget;
    ctxt->debugStatus = XSLT_DEBUG_RUN;
    if (ctxt->xpathCtxt) {
        ctxt->xpathCtxt->opLimit = kMaxXPathOperations;
        ctxt->xpathCtxt->opCount = 0;
    }
    std::unique_ptr<xmlDoc, DocFree> result(
        xsltApplyStylesheetUser(sheet, input.get(), nullptr, nullptr, nullptr, ctxt.get()));
    if (budget.Spent || (ctxt->xpathCtxt && ctxt->xpathCtxt->opCount >= kMaxXPathOperations))
        return TXslOutcome::StepsSpent;
    if (gRefused) return TXslOutcome::MemoryRefused;
    if (!result || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED) return TXslOutcome::Failed;

    TOutput out{&output, maxOutput};
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(writeOutput, closeOutput, &out, nullptr);
    if (!buffer) return TXslOutcome::MemoryRefused;
    const int saved = xsltSaveResultTo(buffer, result.get(), sheet);
    const int closed = xmlOutputBufferClose(buffer);
    if (out.Over) {
        output.clear();
        return TXslOutcome::OutputOver;
    }
    if (gRefused || out.Refused) {
        output.clear();
        return TXslOutcome::MemoryRefused;
    }
    if (saved < 0 || closed < 0) {
        output.clear();
        return TXslOutcome::OutputFailed;
    }
    return TXslOutcome::Done;
}

} // namespace qvx::xslt
