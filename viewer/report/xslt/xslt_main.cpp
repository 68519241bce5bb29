// quarvex-xslt: the style sheet process of the viewer. The viewer starts it
// for a report with the kernel's limits set (address space, CPU time, stack,
// no file to write, no core), its standard input and output a socket to the
// viewer; it reads the request (the log's documents, the sheets and the
// jobs), applies each job's sheet in turn and answers each (xsl_protocol.h).
// It opens nothing: what a log holds never names a path here.
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <libxml/tree.h>
#include <libxslt/xsltInternals.h>

#include "xsl_protocol.h"
#include "xslt_transform.h"

namespace {

using namespace qvx;
using xslproto::TXslOutcome;

constexpr int kIn = 0, kOut = 1;
// Exit codes: a request that is not one, and a viewer that went away.
constexpr int kExitBadRequest = 2, kExitNoViewer = 3;

bool readAll(void* data, std::size_t n) {
    auto* p = static_cast<unsigned char*>(data);
    while (n > 0) {
        const ssize_t k = ::read(kIn, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= std::size_t(k);
    }
    return true;
}

void writeAll(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        const ssize_t k = ::write(kOut, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) ::_exit(kExitNoViewer);
        p += k;
        n -= std::size_t(k);
    }
}

bool read32(std::uint32_t& v) {
    unsigned char b[4];
    if (!readAll(b, 4)) return false;
    v = xslproto::Get32(b);
    return true;
}

bool read64(std::uint64_t& v) {
    unsigned char b[8];
    if (!readAll(b, 8)) return false;
    v = xslproto::Get64(b);
    return true;
}

bool readTexts(std::vector<std::string>& texts) {
    std::uint32_t count = 0;
    if (!read32(count) || count > xslproto::kMaxCount) return false;
    texts.resize(count);
    for (std::string& t : texts) {
        std::uint64_t size = 0;
        if (!read64(size) || size > xslproto::kMaxTextSize) return false;
        t.resize(std::size_t(size));
        if (!readAll(t.data(), t.size())) return false;
    }
    return true;
}

struct TJob {
    std::uint32_t Index = 0, Source = 0, Sheet = 0;
};

struct TRequest {
    std::uint64_t OutputLeft = 0;
    std::vector<std::string> Sources, Sheets;
    std::vector<TJob> Jobs;
};

bool readRequest(TRequest& r) {
    char magic[4];
    std::uint32_t version = 0, jobs = 0;
    if (!readAll(magic, 4) || std::memcmp(magic, xslproto::kRequestMagic, 4) != 0) return false;
    if (!read32(version) || version != xslproto::kProtocolVersion) return false;
    if (!read64(r.OutputLeft) || !readTexts(r.Sources) || !readTexts(r.Sheets)) return false;
    if (!read32(jobs) || jobs > xslproto::kMaxCount) return false;
    r.Jobs.resize(jobs);
    for (TJob& j : r.Jobs)
        if (!read32(j.Index) || !read32(j.Source) || !read32(j.Sheet) || j.Source >= r.Sources.size() ||
            j.Sheet >= r.Sheets.size())
            return false;
    return true;
}

void sendBegin(std::uint32_t index) {
    unsigned char record[5] = {xslproto::kBegin};
    xslproto::Put32(record + 1, index);
    writeAll(record, sizeof record);
}

void sendResult(std::uint32_t index, TXslOutcome outcome, const std::string& output) {
    unsigned char record[14] = {xslproto::kResult};
    xslproto::Put32(record + 1, index);
    record[5] = static_cast<unsigned char>(outcome);
    const std::size_t n = outcome == TXslOutcome::Done ? output.size() : 0;
    xslproto::Put64(record + 6, n);
    writeAll(record, sizeof record);
    writeAll(output.data(), n);
}

// The documents and sheets of the request, each read once when a job first
// needs it.
class TParsed {
public:
    explicit TParsed(const TRequest& r) : r_(r), sources_(r.Sources.size()), sheets_(r.Sheets.size()) {}

    xmlDocPtr Source(std::uint32_t i, TXslOutcome& why) {
        Slot<xmlDocPtr>& s = sources_[i];
        if (!s.Tried) {
            s.Tried = true;
            s.Value = xslt::ReadSource(r_.Sources[i], s.Why);
        }
        why = s.Why;
        return s.Value;
    }
    xsltStylesheetPtr Sheet(std::uint32_t i, TXslOutcome& why) {
        Slot<xsltStylesheetPtr>& s = sheets_[i];
        if (!s.Tried) {
            s.Tried = true;
            s.Value = xslt::ReadSheet(r_.Sheets[i], s.Why);
        }
        why = s.Why;
        return s.Value;
    }

private:
    template <class T>
    struct Slot {
        bool Tried = false;
        T Value = nullptr;
        TXslOutcome Why = TXslOutcome::SheetUnreadable;
    };
    const TRequest& r_;
    std::vector<Slot<xmlDocPtr>> sources_;
    std::vector<Slot<xsltStylesheetPtr>> sheets_;
};

// Said on the standard error (which the viewer does not read): for whoever
// runs the program by hand.
int badRequest(const char* why) {
    std::fprintf(stderr, "quarvex-xslt: %s (the program is started by Quarvex3 for its reports)\n", why);
    return kExitBadRequest;
}

int run() {
    // Before the request: a process started ahead of its report does this
    // while it waits.
    xslt::InitTransforms();
    xslt::WarmUp();
    TRequest request;
    if (!readRequest(request)) return badRequest("no request of the viewer on the standard input");
    TParsed parsed(request);
    std::uint64_t left = request.OutputLeft;
    std::string output;
    for (const TJob& job : request.Jobs) {
        sendBegin(job.Index);
        TXslOutcome outcome = TXslOutcome::SheetUnreadable;
        xsltStylesheetPtr sheet = parsed.Sheet(job.Sheet, outcome);
        xmlDocPtr source = sheet ? parsed.Source(job.Source, outcome) : nullptr;
        if (source) outcome = xslt::Transform(source, sheet, std::size_t(left), output);
        if (outcome != TXslOutcome::Done) output.clear();
        sendResult(job.Index, outcome, output);
        left -= outcome == TXslOutcome::Done ? output.size() : 0;
    }
    return 0;
}

// Run by hand: the usage or the version, and the end. The viewer starts the
// program without arguments.
int printed(const char* text) {
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "quarvex-xslt: cannot write the standard output: %s\n", std::strerror(errno));
    return 1;
}

int byHand(int argc, char** argv) {
    const std::string arg = argv[1];
    if (argc == 2 && (arg == "--help" || arg == "-h"))
        return printed("Usage: quarvex-xslt\n"
                       "       quarvex-xslt --help | --version\n"
                       "\n"
                       "The style sheet process of the reports of Quarvex3: the viewer starts it for a\n"
                       "report, with the kernel's limits set, and hands it the log's documents and the\n"
                       "report's style sheets over its standard input; it answers each sheet's output\n"
                       "on its standard output. It opens no file and takes no argument.\n");
    if (argc == 2 && (arg == "--version" || arg == "-v"))
        return printed("quarvex-xslt " QVX_VERSION "\n");
    std::fprintf(stderr, "quarvex-xslt: takes no argument: %s (try --help)\n", argv[1]);
    return kExitBadRequest;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) return byHand(argc, argv);
    // Nothing this process runs may gain privileges (the viewer set it
    // already; this holds when it is started otherwise).
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    try {
        return run();
    } catch (const std::bad_alloc&) {
        // The address space limit refused the request's own buffers.
        return badRequest("no memory for the request");
    }
}
