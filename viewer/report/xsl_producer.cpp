#include "xsl_producer.h"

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

#include <memory>

namespace qvx {

namespace {

// Every document load that a style sheet may ask for (document(), import,
// include) comes here and gets nothing.
xmlDocPtr refuseLoad(const xmlChar*, xmlDictPtr, int, void*, xsltLoadType) { return nullptr; }

void silentXslError(void*, const char*, ...) {}

// The bound of one transformation. A report's sheets take a few thousand
// steps; a million instructions and fifty million XPath operations take a
// second or two.
constexpr long long kMaxXslInstructions = 1'000'000;
constexpr unsigned long kMaxXPathOperations = 50'000'000;

// Instructions left to a transformation; its context carries it.
struct TStepBudget {
    long long Left = kMaxXslInstructions;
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

void initXslt() {
    static const bool done = [] {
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
    std::unique_ptr<xmlDoc, DocFree> result(
        xsltApplyStylesheetUser(style.get(), input.get(), nullptr, nullptr, nullptr, ctxt.get()));
    const bool xpathSpent = ctxt->xpathCtxt && ctxt->xpathCtxt->opCount >= kMaxXPathOperations;
    if (budget.Spent || xpathSpent) {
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
    if (xsltSaveResultToString(&buf, &len, result.get(), style.get()) != 0) {
        r.Error = QStringLiteral("ошибка вывода");
        return r;
    }
    r.Output = buf ? QString::fromUtf8(reinterpret_cast<const char*>(buf), len) : QString();
    xmlFree(buf);
    r.Ok = true;
    return r;
}

} // namespace qvx
