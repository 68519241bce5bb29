#include "member_check.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include "cp1251_text.h"
#include "file_util.h"
#include "host_error.h"

namespace qvx::host {
namespace {

bool IsXmlMemberName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const auto ends_with = [&name](const char* tail) {
        const std::string t(tail);
        return name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
    };
    return ends_with(".xml") || ends_with(".xsl");
}

struct Fd_closer {
    int fd;
    ~Fd_closer() { ::close(fd); }
};

// The first error the reader reports, with its line.
struct FirstError {
    std::string text;
};

void KeepFirstError(void* arg, xmlErrorPtr err) {
    auto* first = static_cast<FirstError*>(arg);
    if (!err || err->level < XML_ERR_ERROR || !first->text.empty()) return;
    std::string message = err->message ? err->message : "not well-formed";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    first->text = "line " + std::to_string(err->line) + ": " + message;
}

// "" when the member is well-formed, else the reason.
std::string ParseFault(const std::string& dir, const std::string& name) {
    const std::string path = JoinPath(dir, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw HostError(kExitConversion, SystemMessage("cannot open " + path, errno));
    const Fd_closer closer{fd};
    // No XML_PARSE_DTDLOAD and no XML_PARSE_NOENT: nothing outside the
    // member is read and no entity is replaced.
    const int options = XML_PARSE_NONET | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
        xmlReaderForFd(fd, name.c_str(), nullptr, options), &xmlFreeTextReader);
    if (!reader) return "cannot be read as XML";
    FirstError first;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), &KeepFirstError, &first);
    int status;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
    }
    if (status == 0 && first.text.empty()) return {};
    return first.text.empty() ? "not well-formed" : first.text;
}

} // namespace

void CheckXmlMembers(const std::string& dir) {
    std::vector<std::string> names;
    try {
        names = ListRegularFiles(dir);
    } catch (const FileError& e) {
        throw HostError(kExitConversion, e.what());
    }
    xmlInitParser();
    for (const auto& name : names) {
        if (!IsXmlMemberName(name)) continue;
        const std::string fault = ParseFault(dir, name);
        if (!fault.empty())
            throw HostError(kExitIllFormed, "the kit wrote " + Printable(Cp1251ToUtf8(name)) +
                                                ", which is not well-formed XML (" + fault + "); nothing was signed");
    }
}

} // namespace qvx::host
