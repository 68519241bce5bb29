#include "xsl_producer.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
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
    std::unique_ptr<xmlDoc, DocFree> result(
        xsltApplyStylesheetUser(style.get(), input.get(), nullptr, nullptr, nullptr, ctxt.get()));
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
