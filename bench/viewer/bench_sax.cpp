// Throughput of our SAX parser and of expat over the frame files of a
// 1,000,000-frame conversion, both with empty handlers, in one run.
//
//   bench_viewer_sax [FRAMES] [DIR]
// FRAMES (default 1000000) frames in files of 500 as the kits write them,
// generated in memory; or the files tpchr_*.xml of DIR (e.g. a conversion
// unpacked by qvbconv --dir) when DIR is given.
#include <expat.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codepage.h"
#include "frame_text.h"
#include "stitch_sax.h"

namespace {

using Clock = std::chrono::steady_clock;

// Expat knows no windows-1251; give it the table.
int XMLCALL unknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    if (std::string(name) != "windows-1251") return XML_STATUS_ERROR;
    for (int b = 0; b < 256; ++b) info->map[b] = int(qvx::Cp1251ToUnicode(std::uint8_t(b)));
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}
void XMLCALL onStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL onEnd(void*, const XML_Char*) {}
void XMLCALL onText(void*, const XML_Char*, int) {}
void XMLCALL onComment(void*, const XML_Char*) {}

double parseExpat(const std::string& text) {
    const auto t0 = Clock::now();
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUnknownEncodingHandler(p, unknownEncoding, nullptr);
    XML_SetElementHandler(p, onStart, onEnd);
    XML_SetCharacterDataHandler(p, onText);
    XML_SetCommentHandler(p, onComment);
    const std::size_t block = qvx::TStitchSAX::kBlockSize;
    for (std::size_t at = 0; at < text.size(); at += block) {
        const std::size_t n = std::min(block, text.size() - at);
        if (XML_Parse(p, text.data() + at, int(n), at + n == text.size()) == XML_STATUS_ERROR) {
            std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(p)));
            std::exit(1);
        }
    }
    XML_ParserFree(p);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double parseOurs(qvx::TStitchSAX& sax, const std::string& text) {
    const auto t0 = Clock::now();
    sax.Parse(std::string_view(text), qvx::TStitchSAX::kBlockSize);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 1000000;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QStringList files;
    if (!dir.isEmpty()) {
        for (const QString& f : QDir(dir).entryList({"tpchr_*.xml"}, QDir::Files, QDir::Name)) files << dir + "/" + f;
        if (files.isEmpty()) {
            std::fprintf(stderr, "no tpchr_*.xml in %s\n", argv[2]);
            return 1;
        }
    }
    const long count = dir.isEmpty() ? long(qvx::bench::FrameFileNames(frames).size()) : long(files.size());

    qvx::TStitchSAX sax([](std::string_view, const qvx::TAttributes&) {}, [](std::string_view) {},
                        [](std::string_view) {}, [](std::string_view) {});
    double ours = 0, expat = 0, expatLatin1 = 0;
    double bytes = 0;
    for (long i = 0; i < count; ++i) {
        std::string text;
        if (dir.isEmpty()) {
            text = qvx::bench::FrameFile(int(i));
        } else {
            QFile f(files[int(i)]);
            if (!f.open(QIODevice::ReadOnly)) return 1;
            text = f.readAll().toStdString();
        }
        bytes += double(text.size());
        // Expat's best case: the same bytes declared as its built-in ISO-8859-1.
        std::string latin1 = text;
        const auto decl = latin1.find("windows-1251");
        if (decl != std::string::npos) latin1.replace(decl, 12, "ISO-8859-1");
        expatLatin1 += parseExpat(latin1);
        // Alternate the order so that neither parser always gets a warm cache.
        if (i & 1) {
            ours += parseOurs(sax, text);
            expat += parseExpat(text);
        } else {
            expat += parseExpat(text);
            ours += parseOurs(sax, text);
        }
    }
    const double mb = bytes / 1e6;
    std::printf("frame files: %ld (%.1f MB, %ld frames)\n", count, mb, dir.isEmpty() ? frames : count * 500);
    std::printf("TStitchSAX: %.3f s, %.1f MB/s\n", ours, mb / ours);
    std::printf("expat:      %.3f s, %.1f MB/s\n", expat, mb / expat);
    std::printf("expat, same bytes declared ISO-8859-1: %.3f s, %.1f MB/s\n", expatLatin1, mb / expatLatin1);
    std::printf("throughput ratio ours/expat: %.2fx (target >= 1.0x); against expat's ISO-8859-1 path: %.2fx\n",
                expat / ours, expatLatin1 / ours);
    return 0;
}
