// Fuzz target: a whole conversion of arbitrary bytes by any of the kits.
//
// Input: byte 0 picks the kit (its index in the sorted kit list, modulo the
// list's length), the rest is the raw dump. QVX_FUZZ_KIT=<kit target name>
// pins one kit instead (byte 0 is then ignored, so one corpus serves both
// ways). Each kit library is loaded once, at start-up, through the host's
// loader and driven through its four exports as the host drives it.
//
// Beyond "no crash" the output set must be usable: every .xml and .xsl file
// written parses with libxml2, and every frame file data.xml lists exists.
// A broken set aborts with the kit, the file and the reason.
//
// TMPDIR may point to a memory file system (e.g. /dev/shm) for speed.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "file_util.h"
#include "host_test_util.h"
#include "kit_library.h"
#include "sign_list.h"

namespace {

struct Kit_entry {
    const char* name;   // target name, e.g. "qvb004_01_VTK500_14"
    const char* path;   // the built library
};

// Generated from the build's kit list, sorted by target name.
const Kit_entry kit_list[] = {
#include "fuzz_kit_list.inc"
};
constexpr std::size_t kit_count = sizeof kit_list / sizeof kit_list[0];

std::vector<std::unique_ptr<qvx::host::KitLibrary>> kits;
int pinned_kit = -1;

// libxml2's messages for the document being checked, in order (the first
// one names the cause; later ones often only follow from it).
std::string xml_messages;

void collect_xml_message(void*, xmlError* e) {
    if (!e || !e->message || xml_messages.size() > 2000) return;
    std::string m = e->message;
    while (!m.empty() && m.back() == '\n') m.pop_back();
    xml_messages += "\n    line " + std::to_string(e->line) + ": " + m;
}

bool has_suffix(const std::string& name, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

// A broken set is reported and, when QVX_FUZZ_KEEP names a folder, copied
// there for a look.
[[noreturn]] void broken_output(const char* kit, const std::string& dir, const std::string& file,
                                const std::string& why) {
    std::fprintf(stderr, "kit %s: %s: %s\n", kit, file.c_str(), why.c_str());
    const char* keep = std::getenv("QVX_FUZZ_KEEP");
    if (keep && qvx::host::IsDirectory(keep)) {
        for (const std::string& name : qvx::host::ListRegularFiles(dir))
            qvx::host::test::WriteFile(qvx::host::JoinPath(keep, name),
                                       qvx::host::ReadWholeFile(qvx::host::JoinPath(dir, name), 1u << 30));
        std::fprintf(stderr, "output set copied to %s\n", keep);
    }
    std::abort();
}

void check_output(const char* kit, const std::string& dir) {
    for (const std::string& name : qvx::host::ListRegularFiles(dir)) {
        if (!has_suffix(name, ".xml") && !has_suffix(name, ".xsl")) continue;
        const std::string path = qvx::host::JoinPath(dir, name);
        const std::string text = qvx::host::ReadWholeFile(path, 1u << 30);
        xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
        if (!ctxt) std::abort();
        xml_messages.clear();
        xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), int(text.size()), name.c_str(), nullptr, XML_PARSE_NONET);
        if (!doc || !ctxt->wellFormed) broken_output(kit, dir, name, "not well-formed:" + xml_messages);
        xmlFreeDoc(doc);
        xmlFreeParserCtxt(ctxt);
    }
    const std::string data_xml = qvx::host::JoinPath(dir, "data.xml");
    if (!qvx::host::IsRegularFile(data_xml)) return;
    std::vector<std::string> listed;
    try {
        listed = qvx::host::FrameFileNames(qvx::host::ReadWholeFile(data_xml, 64u << 20));
    } catch (const std::exception& e) {
        broken_output(kit, dir, "data.xml", e.what());
    }
    for (const std::string& name : listed) {
        if (!qvx::host::IsPlainFileName(name)) broken_output(kit, dir, "data.xml", "lists \"" + name + "\", not a plain file name");
        if (!qvx::host::IsRegularFile(qvx::host::JoinPath(dir, name)))
            broken_output(kit, dir, "data.xml", "lists \"" + name + "\", which was not written");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every library is loaded before fuzzing starts, so libFuzzer sees the
    // coverage counters of all of them from the first run.
    xmlInitParser();
    xmlSetStructuredErrorFunc(nullptr, collect_xml_message);
    const char* pin = std::getenv("QVX_FUZZ_KIT");
    for (std::size_t i = 0; i < kit_count; ++i) {
        if (pin && *pin && std::strcmp(pin, kit_list[i].name) == 0) pinned_kit = int(i);
        try {
            kits.push_back(std::make_unique<qvx::host::KitLibrary>(kit_list[i].path));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kit fuzz: %s\n", e.what());
            std::exit(1);
        }
    }
    if (pin && *pin && pinned_kit < 0) {
        std::fprintf(stderr, "kit fuzz: QVX_FUZZ_KIT=%s is not a built kit; the kits are:\n", pin);
        for (const Kit_entry& k : kit_list) std::fprintf(stderr, "  %s\n", k.name);
        std::exit(1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t index = pinned_kit >= 0 ? std::size_t(pinned_kit) : data[0] % kit_count;
    qvx::host::KitLibrary& kit = *kits[index];
    const char* kit_name = kit_list[index].name;

    static const qvx::host::FolderRef tmpdir = qvx::host::OpenFolder(qvx::host::TempRoot());
    qvx::host::TempDir work(tmpdir, "qvx_kit_fuzz_");
    const std::string dump = qvx::host::JoinPath(work.shown(), "in.qvb");
    qvx::host::test::WriteFile(dump, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::string out = qvx::host::JoinPath(work.shown(), "out");
    ::mkdir(out.c_str(), 0700);
    kit.set_qvb_name(dump);
    kit.get_qvd_name();
    kit.generate_files(out + "/");
    check_output(kit_name, out);
    return 0;
}
