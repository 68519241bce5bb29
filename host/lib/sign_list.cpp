/*
 * Builds the entries of sign.txt for an output folder held open as dir. root.xml and data.xml must
 * both be regular files there; they are read and digested line-normalised. data.xml is then parsed
 * with libxml2 to find the frame files it lists, and each of those is digested byte by byte
 * through a descriptor opened in the held folder. ListSignEntries gives the ordered entries with
 * the frame digests still empty, and BuildSignEntries fills them in. SignListText and
 * SignFileContent turn the entries into the plain list and its enciphered form.
 */
#include "sign_list.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include "cp1251_text.h"
#include "file_util.h"
#include "host_error.h"
#include "md5.h"
#include "member_check.h"
#include "pc1.h"
#include "sign_digest.h"

namespace qvx::host {
namespace {

// root.xml and data.xml are small index documents; anything bigger than this
// is not a kit's output.
constexpr std::uint64_t kMaxIndexDocument = 64ull << 20;

// Gives no input for any external entity, so a document that names an external resource gets
// nothing from it.
xmlParserInputPtr RefuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void InitXml() {
    // call_once: libxml2 is set up once per process, even when threads parse at the same time;
    // every parse calls this first.
    static std::once_flag once;
    std::call_once(once, [] {
        InitXmlChecks();  // libxml2 as the host sets it up
        xmlSetExternalEntityLoader(&RefuseExternal);
    });
}

// True only for an element node whose name matches exactly; text and comment nodes never match.
bool NameIs(const xmlNode* n, const char* name) {
    return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// A regular file directly in dir (not a symbolic link).
bool IsMemberFile(const HeldFolder& dir, const std::string& name) {
    struct stat st;
    // AT_SYMLINK_NOFOLLOW: a symbolic link at the name counts as no member, even when it points at
    // a regular file.
    return ::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The digest of the file open at fd (shown in messages as shown).
std::string DigestOpenFile(const UniqueFd& fd, const std::string& shown, std::string_view salt) {
    // The open happened in the caller, so errno still holds the cause of its failure here.
    if (!fd) throw FileError(SystemMessage("cannot open " + shown, errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) throw FileError(SystemMessage("cannot read " + shown, errno));
    // A FIFO or device (opened without waiting through O_NONBLOCK) is refused before any read.
    if (!S_ISREG(st.st_mode)) throw FileError("not a regular file: " + shown);
    MD5Context ctx;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileError(SystemMessage("cannot read " + shown, errno));
        if (n == 0) break;
        ctx.update(buf, std::size_t(n));
    }
    // The salt goes in after the whole content, so the digest is MD5(content followed by salt).
    ctx.update(salt);
    return MD5ToHex(ctx.finish());
}

} // namespace

std::vector<std::string> FrameFileNames(std::string_view data_xml) {
    InitXml();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(xmlNewParserCtxt(), &xmlFreeParserCtxt);
    if (!ctxt) throw SignListError("data.xml: out of memory");
    // XML_PARSE_NONET forbids fetching; NOERROR and NOWARNING keep libxml2 from printing, and the
    // error is read back from the context instead.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlCtxtReadMemory(ctxt.get(), data_xml.data(), int(data_xml.size()), "data.xml", nullptr, options),
        &xmlFreeDoc);
    if (!doc) {
        const xmlError* err = xmlCtxtGetLastError(ctxt.get());
        std::string msg = err && err->message ? err->message : "not well-formed";
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        if (err) msg += " (line " + std::to_string(err->line) + ")";
        throw SignListError("data.xml: " + msg);
    }
    // Refused even though nothing external would be loaded: an internal subset could still declare
    // entities.
    if (doc->intSubset || doc->extSubset) throw SignListError("data.xml: a document type declaration is not accepted");
    std::vector<std::string> names;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) return names;
    // Only direct children of the document element are searched; a File element nested deeper is
    // not counted.
    for (const xmlNode* list = root->children; list; list = list->next) {
        if (!NameIs(list, "DataFileList") && !NameIs(list, "RstFileList")) continue;
        for (const xmlNode* file = list->children; file; file = file->next) {
            if (!NameIs(file, "File")) continue;
            xmlChar* fname = xmlGetNoNsProp(file, reinterpret_cast<const xmlChar*>("fname"));
            // A File element without fname adds nothing.
            if (!fname) continue;
            const std::string utf8 = reinterpret_cast<const char*>(fname);
            xmlFree(fname);
            // The file on disk carries the name in the kit's code page.
            if (IsAscii(utf8)) names.push_back(utf8);
            else if (auto cp = Utf8ToCp1251(utf8)) names.push_back(*cp);
            else names.push_back(utf8);
        }
    }
    return names;
}

std::string DigestFileRaw(const std::string& path, std::string_view salt) {
    // Unlike BuildSignEntries, this follows a symbolic link at path.
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    return DigestOpenFile(fd, path, salt);
}

std::vector<SignEntry> ListSignEntries(const HeldFolder& dir, std::string_view salt,
                                        std::vector<std::string>& warnings) {
    const std::string root_name(kRootName), data_name(kDataName);
    for (const auto& name : {root_name, data_name})
        if (!IsMemberFile(dir, name)) throw SignListError("the kit wrote no " + name);
    std::vector<SignEntry> entries;
    std::string data_text;
    try {
        // FileError becomes SignListError, so callers see one error type for a failed read of
        // either index file.
        entries.push_back({root_name, MemberDigest(NormaliseLines(ReadWholeFileAt(dir, root_name, kMaxIndexDocument)), salt)});
        data_text = ReadWholeFileAt(dir, data_name, kMaxIndexDocument);
    } catch (const FileError& e) {
        throw SignListError(e.what());
    }
    // The same bytes that are digested here are parsed below.
    entries.push_back({data_name, MemberDigest(NormaliseLines(data_text), salt)});

    // Seeded with the index names, so a listing of root.xml or data.xml, or a repeated name, adds
    // no second entry and no warning.
    std::set<std::string> seen{root_name, data_name};
    for (const auto& name : FrameFileNames(data_text)) {
        const std::string shown = Printable(Cp1251ToUtf8(name));
        // sign.txt listing itself is refused like a name that is not plain.
        if (!IsPlainFileName(name) || name == kSignName) {
            warnings.push_back("data.xml lists \"" + shown + "\", which is not a plain file name; left out of sign.txt");
            continue;
        }
        if (!seen.insert(name).second) continue;
        if (!IsMemberFile(dir, name)) {
            warnings.push_back("data.xml lists \"" + shown + "\", which the kit did not write; left out of sign.txt");
            continue;
        }
        // Digest left empty for BuildSignEntries or the caller to fill.
        entries.push_back({name, {}});
    }
    return entries;
}

std::vector<SignEntry> BuildSignEntries(const HeldFolder& dir, std::string_view salt,
                                        std::vector<std::string>& warnings) {
    auto entries = ListSignEntries(dir, salt, warnings);
    for (auto& e : entries) {
        // Only the frame entries are empty; the index entries already carry their digests.
        if (!e.digest.empty()) continue;
        try {
            // O_NOFOLLOW: a link put at the name after the listing makes the open fail instead of
            // being followed.
            const UniqueFd fd(::openat(dir.fd(), e.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
            e.digest = DigestOpenFile(fd, dir.shown(e.name), salt);
        } catch (const FileError& err) {
            throw SignListError(err.what());
        }
    }
    return entries;
}

std::string SignListText(const std::vector<SignEntry>& entries) {
    std::string text;
    // E.g. {"root.xml", "AB12"} gives "root.xml=AB12\r\n"; an empty list gives an empty text.
    for (const auto& e : entries) text += e.name + "=" + e.digest + "\r\n";
    return text;
}

std::string SignFileContent(const std::vector<SignEntry>& entries, std::string_view key) {
    return EncodeSignText(SignListText(entries), key);
}

} // namespace qvx::host
