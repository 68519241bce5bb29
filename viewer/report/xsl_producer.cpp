#include "xsl_producer.h"

#include "xml_allocations.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <chrono>
#include <memory>

namespace qvx {

namespace {

// Every document load that a style sheet may ask for (document(), import,
// include) comes here and gets nothing.
xmlDocPtr refuseLoad(const xmlChar*, xmlDictPtr, int, void*, xsltLoadType) { return nullptr; }

void silentXslError(void*, const char*, ...) {}

// libxml2's own messages on this thread (want of memory, the XPath bound)
// are kept off stderr while a sheet runs: the outcome says what happened.
class TQuietXml {
public:
    TQuietXml() : func_(xmlGenericError), context_(xmlGenericErrorContext) {
        xmlSetGenericErrorFunc(nullptr, silentXslError);
    }
    ~TQuietXml() { xmlSetGenericErrorFunc(context_, func_); }
    TQuietXml(const TQuietXml&) = delete;
    TQuietXml& operator=(const TQuietXml&) = delete;

private:
    xmlGenericErrorFunc func_;
    void* context_;
};

// The bounds of one transformation. The kits' sheets take a few thousand
// steps, some kilobytes and a few milliseconds (2 ms the longest, on a log
// of 100,000 frames); a million instructions and fifty million XPath
// operations take a second or two. Memory is bounded allocation by
// allocation (no single instruction takes more than the budget), time at
// every instruction and along the allocations of long XPath work.
constexpr long long kMaxXslInstructions = 1'000'000;
constexpr unsigned long kMaxXPathOperations = 50'000'000;
constexpr std::size_t kMaxXslBytes = std::size_t(256) << 20;
constexpr std::chrono::seconds kMaxXslTime{3};

// Instructions left to a transformation, and its bound of memory and time;
// its context carries them.
struct TStepBudget {
    long long Left = kMaxXslInstructions;
    bool Spent = false;
    TXmlWorkBound* Bound = nullptr;
};

// libxslt calls this before every instruction of a context whose debug
// status is set: the count of steps, the clock, and the stop when either is
// spent.
void countStep(xmlNodePtr, xmlNodePtr, xsltTemplatePtr, xsltTransformContextPtr ctxt) {
    if (!ctxt || !ctxt->_private) return;
    auto* budget = static_cast<TStepBudget*>(ctxt->_private);
    if (budget->Bound) budget->Bound->TimeOver();
    if (--budget->Left >= 0 || budget->Spent) return;
    budget->Spent = true;
    ctxt->state = XSLT_STATE_STOPPED;
}

// The stop of a transformation whose memory or time is spent: no further
// instruction, and its XPath work ends at the next operation.
void stopTransform(void* arg) {
    auto* ctxt = static_cast<xsltTransformContextPtr>(arg);
    ctxt->state = XSLT_STATE_STOPPED;
    if (ctxt->xpathCtxt && ctxt->xpathCtxt->opLimit != 0) ctxt->xpathCtxt->opCount = ctxt->xpathCtxt->opLimit;
}

int noteCall(xsltTemplatePtr, xmlNodePtr) { return 0; }
void dropCall() {}

void initXslt() {
    static const bool done = [] {
        CountXmlAllocations();
        xmlInitParser();
        xsltInit();
        xsltSetLoaderFunc(refuseLoad);
        // The defaults forbid as well, for anything that bypasses a context.
        xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
        for (xsltSecurityOption o : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                     XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
            xsltSetSecurityPrefs(prefs, o, xsltSecurityForbid);
        xsltSetDefaultSecurityPrefs(prefs);
        xsltSetGenericErrorFunc(nullptr, silentXslError);
        // The step count rides on the debugger's hooks; only contexts that
        // ask for it (ApplyXsl's) call them.
        static void* hooks[3] = {reinterpret_cast<void*>(&countStep), reinterpret_cast<void*>(&noteCall),
                                 reinterpret_cast<void*>(&dropCall)};
        xsltSetDebuggerCallbacks(3, hooks);
        return true;
    }();
    (void)done;
}

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct StyleFree {
    void operator()(xsltStylesheet* s) const { xsltFreeStylesheet(s); }
};
struct CtxtFree {
    void operator()(xsltTransformContext* c) const { xsltFreeTransformContext(c); }
};
struct PrefsFree {
    void operator()(xsltSecurityPrefs* p) const { xsltFreeSecurityPrefs(p); }
};

} // namespace

TXslResult ApplyXsl(_xmlDoc* source, const QByteArray& styleSheet) {
    initXslt();
    TXslResult r;
    if (!source) {
        r.Error = QStringLiteral("нет исходного документа");
        return r;
    }
    if (styleSheet.isEmpty()) {
        r.Error = QStringLiteral("пустая таблица стилей");
        return r;
    }
    // No network, no DTD, no entity substitution in the sheet itself.
    std::unique_ptr<xmlDoc, DocFree> sheetDoc(xmlReadMemory(styleSheet.constData(), int(styleSheet.size()),
                                                            "report.xsl", nullptr,
                                                            XML_PARSE_NONET | XML_PARSE_NOCDATA |
                                                                XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!sheetDoc) {
        r.Error = QStringLiteral("таблица стилей не читается");
        return r;
    }
    // The style sheet owns the document from here on.
    std::unique_ptr<xsltStylesheet, StyleFree> style(xsltParseStylesheetDoc(sheetDoc.get()));
    if (!style) {
        r.Error = QStringLiteral("ошибка в таблице стилей");
        return r;
    }
    sheetDoc.release();
    if (style->errors > 0) {
        r.Error = QStringLiteral("ошибка в таблице стилей");
        return r;
    }
    // Output as UTF-8 whatever the sheet declares; the report is recoded
    // as a whole when it is written.
    xmlFree(style->encoding);
    style->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));

    std::unique_ptr<xmlDoc, DocFree> input(xmlCopyDoc(source, 1));
    if (!input) {
        r.Error = QStringLiteral("нет памяти");
        return r;
    }
    std::unique_ptr<xsltTransformContext, CtxtFree> ctxt(xsltNewTransformContext(style.get(), input.get()));
    std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
    if (!ctxt || !prefs) {
        r.Error = QStringLiteral("нет памяти");
        return r;
    }
    for (xsltSecurityOption o : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                 XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs.get(), o, xsltSecurityForbid);
    if (xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get()) != 0) {
        r.Error = QStringLiteral("ошибка защиты");
        return r;
    }
    xsltSetTransformErrorFunc(ctxt.get(), nullptr, silentXslError);
    ctxt->maxTemplateDepth = 1000;
    TStepBudget budget;
    ctxt->_private = &budget;
    ctxt->debugStatus = XSLT_DEBUG_RUN;
    if (ctxt->xpathCtxt) {
        ctxt->xpathCtxt->opLimit = kMaxXPathOperations;
        ctxt->xpathCtxt->opCount = 0;
    }
    // Memory and time are bounded from here to the serialised output.
    const TQuietXml quiet;
    TXmlWorkBound bound(kMaxXslBytes, kMaxXslTime, stopTransform, ctxt.get());
    budget.Bound = &bound;
    std::unique_ptr<xmlDoc, DocFree> result(
        xsltApplyStylesheetUser(style.get(), input.get(), nullptr, nullptr, nullptr, ctxt.get()));
    const auto stopped = [&] {
        return budget.Spent || bound.Spent() ||
               (ctxt->xpathCtxt && ctxt->xpathCtxt->opCount >= kMaxXPathOperations);
    };
    if (stopped()) {
        r.Stopped = true;
        r.Error = QStringLiteral("преобразование прервано");
        return r;
    }
    if (!result || ctxt->state == XSLT_STATE_ERROR || ctxt->state == XSLT_STATE_STOPPED) {
        r.Error = QStringLiteral("ошибка преобразования");
        return r;
    }
    xmlChar* buf = nullptr;
    int len = 0;
    const int saved = xsltSaveResultToString(&buf, &len, result.get(), style.get());
    std::unique_ptr<xmlChar, decltype(xmlFree)> text(buf, xmlFree);
    if (bound.Spent()) {
        r.Stopped = true;
        r.Error = QStringLiteral("преобразование прервано");
        return r;
    }
    if (saved != 0) {
        r.Error = QStringLiteral("ошибка вывода");
        return r;
    }
    r.Output = buf ? QString::fromUtf8(reinterpret_cast<const char*>(buf), len) : QString();
    r.Ok = true;
    return r;
}

} // namespace qvx
