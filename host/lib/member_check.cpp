#include "member_check.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>
#include <string>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/threads.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include "cp1251_text.h"
#include "out_of_memory.h"

namespace qvx::host {

bool IsXmlMemberName(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto ends_with = [&lower](const char* tail) {
        const std::string t(tail);
        return lower.size() > t.size() && lower.compare(lower.size() - t.size(), t.size(), t) == 0;
    };
    return ends_with(".xml") || ends_with(".xsl");
}

std::string IllFormedMessage(const std::string& name, const std::string& fault) {
    return "the kit wrote " + Printable(Cp1251ToUtf8(name)) + ", which is not well-formed XML (" + fault +
           "); nothing was signed";
}

namespace {

// libxml2's input conversion for windows-1251 (the kits' code page), in
// place of the general one through iconv: same characters, same refusal of
// 0x98, a fraction of the work.
int DecodeCp1251(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
    if (!out || !outlen || !inlen || *outlen < 0 || *inlen < 0) return -1;
    if (!in) {
        *inlen = *outlen = 0;
        return 0;
    }
    std::size_t in_used = 0, out_used = 0;
    const bool ok = Cp1251ToUtf8Block(in, std::size_t(*inlen), in_used, out, std::size_t(*outlen), out_used);
    *inlen = int(in_used);
    *outlen = int(out_used);
    return ok ? int(out_used) : -2;
}

// libxml2 2.9 does not survive every allocation that fails inside it: an
// allocation failing while it reports another one's failure frees the
// message it then prints (a use after free, a crash when the memory was
// given back to the system), and a document cut short by a failed
// allocation can be reported as not well-formed. So its allocations never
// fail: where one would, the run ends there (EndRunOutOfMemory).
void* XmlMalloc(std::size_t n) {
    void* p = std::malloc(n);
    if (!p && n > 0) EndRunOutOfMemory();
    return p;
}

void* XmlRealloc(void* old, std::size_t n) {
    void* p = std::realloc(old, n);
    if (!p && n > 0) EndRunOutOfMemory();
    return p;
}

char* XmlStrdup(const char* text) {
    char* p = ::strdup(text);
    if (!p) EndRunOutOfMemory();
    return p;
}

// Nothing of libxml2's own goes to the standard error: the checks report
// through their context (State::KeepFirstError), the rest is not for the
// user.
void SilentStructured(void*, xmlErrorPtr) {}
void SilentGeneric(void*, const char*, ...) {}

void SilenceXmlErrors() {
    xmlSetStructuredErrorFunc(nullptr, &SilentStructured);
    xmlSetGenericErrorFunc(nullptr, &SilentGeneric);
}

} // namespace

void InitXmlChecks() {
    static std::once_flag once;
    std::call_once(once, [] {
        ReserveMemory();
        // Before anything of libxml2 allocates.
        xmlMemSetup(&std::free, &XmlMalloc, &XmlRealloc, &XmlStrdup);
        xmlInitParser();
        xmlThrDefSetStructuredErrorFunc(nullptr, &SilentStructured);
        xmlThrDefSetGenericErrorFunc(nullptr, &SilentGeneric);
        SilenceXmlErrors();
        // Registered handlers are found before iconv's.
        xmlNewCharEncodingHandler("windows-1251", &DecodeCp1251, nullptr);
    });
}

void PrepareXmlThread() {
    // libxml2 makes a thread's state with an allocation of its own that it
    // cannot take failing (it would report the failure through that very
    // state, and so again, without end): made here, with the reserve spent.
    WithReserveSpent([] { (void)xmlGetGlobalState(); });
    SilenceXmlErrors();
}

namespace {

// The handlers: the parser's own checks run in full, but nothing of the
// content is kept. Declarations of an internal subset are still recorded
// (as a reader would), so that a document using its own entities is judged
// the same way.
xmlSAXHandler MakeHandler() {
    xmlSAXHandler sax;
    xmlSAXVersion(&sax, 2);
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.startElementNs = nullptr;
    sax.endElementNs = nullptr;
    sax.characters = nullptr;
    sax.ignorableWhitespace = nullptr;
    sax.cdataBlock = nullptr;
    sax.comment = nullptr;
    sax.processingInstruction = nullptr;
    sax.reference = nullptr;
    return sax;
}

} // namespace

struct XmlChecker::State {
    xmlParserCtxtPtr ctxt = nullptr;
    std::string first_error;
    bool failed = false;
    bool finished = false;

    static void KeepFirstError(void* data, xmlErrorPtr err) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
        auto* self = ctxt ? static_cast<State*>(ctxt->_private) : nullptr;
        if (!self || !err || err->level < XML_ERR_ERROR) return;
        self->failed = true;
        if (!self->first_error.empty()) return;
        // Called from inside libxml2, where no exception may pass.
        try {
            std::string message = err->message ? err->message : "not well-formed";
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
            self->first_error = "line " + std::to_string(err->line) + ": " + message;
        } catch (const std::bad_alloc&) {
            EndRunOutOfMemory();
        }
    }
};

XmlChecker::XmlChecker(const std::string& name) : state_(new State) {
    xmlSAXHandler sax = MakeHandler();
    sax.serror = &State::KeepFirstError;
    // No XML_PARSE_DTDLOAD and no XML_PARSE_NOENT: nothing outside the
    // member is read and no entity is replaced.
    state_->ctxt = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, name.c_str());
    if (!state_->ctxt) {
        state_->failed = true;
        state_->first_error = "cannot be read as XML";
        return;
    }
    state_->ctxt->_private = state_;
    xmlCtxtUseOptions(state_->ctxt, XML_PARSE_NONET | XML_PARSE_NOWARNING);
}

XmlChecker::~XmlChecker() {
    if (state_->ctxt) {
        if (state_->ctxt->myDoc) xmlFreeDoc(state_->ctxt->myDoc);
        state_->ctxt->myDoc = nullptr;
        xmlFreeParserCtxt(state_->ctxt);
    }
    delete state_;
}

bool XmlChecker::failed() const { return state_->failed; }

void XmlChecker::feed(const char* data, std::size_t n) {
    while (!state_->failed && n > 0) {
        const int part = int(std::min<std::size_t>(n, 1u << 20));
        if (xmlParseChunk(state_->ctxt, data, part, 0) != 0 || !state_->ctxt->wellFormed) state_->failed = true;
        data += part;
        n -= std::size_t(part);
    }
}

std::string XmlChecker::finish() {
    if (!state_->failed && !state_->finished) {
        if (xmlParseChunk(state_->ctxt, nullptr, 0, 1) != 0 || !state_->ctxt->wellFormed) state_->failed = true;
    }
    state_->finished = true;
    if (!state_->failed) return {};
    return state_->first_error.empty() ? "not well-formed" : state_->first_error;
}

} // namespace qvx::host
