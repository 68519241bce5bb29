// Hostile archives opened by the viewer core: each shape is written to a
// small archive, then opened in a child process as the main window opens a
// log (LoadLog), followed by "Обновить" over both frame lists. The parent
// prints what the child reported, its peak resident memory and its CPU time.
//
//   bench_viewer_hostile [DIR]            all shapes, archives kept in DIR
//   bench_viewer_hostile --open ARCHIVE   open one archive in this process
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "errors.h"
#include "frame_loader.h"
#include "frame_table.h"
#include "log_document.h"
#include "settings_file.h"
#include "sign_digest.h"
#include "test_archives.h"
#include "zip_file.h"

using namespace qvx;
using namespace qvx::test;

namespace {

// 2^30 bytes, 1073741824: the real content size of the oversized members below.
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

// The sample log with member name replaced by m (or added when absent).
std::string withMember(const ZipMember& m) {
    // Every member of the sample log keeps its content, except the one whose name matches m, which
    // m takes the place of.
    std::vector<ZipMember> list;
    bool replaced = false;
    for (const auto& [n, c] : SampleLog()) {
        if (n == m.name) {
            list.push_back(m);
            replaced = true;
        } else {
            list.push_back({n, c, true});
        }
    }
    // No member had that name, so m is added after the whole sample log.
    if (!replaced) list.push_back(m);
    return MakeZip(list);
}

ZipMember understated(ZipMember m, qint64 stated) {
    // Only the size the archive states changes; the content stays as large as it was. The value is
    // cut to 32 bits.
    m.uncompressedSize = std::uint32_t(stated);
    return m;
}

// A document of exactly size bytes made of empty elements, one per line:
// the densest tree the XML reader can be given for its size.
std::string denseDocument(const std::string& root, std::size_t size) {
    // Example for root Data and size 80: the two heading lines take 55 bytes and the closing tag
    // takes 9.
    std::string s = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<" + root + ">\r\n";
    const std::string close = "</" + root + ">\r\n";
    while (s.size() + 6 + close.size() <= size) s += "<a/>\r\n";
    // Fills the gap of fewer than 6 bytes with spaces. Example: 80 - 67 - 9 = 4 spaces, so the
    // document ends at exactly 80 bytes.
    s.append(size - s.size() - close.size(), ' ');
    return s + close;
}

// The sample log with one document replaced by a dense one of the given
// size, signed so that the reader gets past the digest.
std::string withDenseDocument(const std::string& name, const std::string& root, std::size_t size) {
    FileSet files = SampleLog();
    // The map entry is replaced, or inserted when the name is absent.
    files[name] = denseDocument(root, size);
    Resign(files);
    std::vector<ZipMember> list;
    for (const auto& [n, c] : files) list.push_back({n, c, true});
    return MakeZip(list);
}

// The archive is built only when make is called, so main holds one shape's bytes at a time.
struct Shape {
    const char* name;
    std::function<std::string()> make;
};

std::vector<Shape> shapes() {
    return {
        {"sign.txt: 1 GiB of letters", [] { return withMember(RepeatedMember("sign.txt", 'A', kGiB)); }},
        {"sign.txt: 1 GiB stated as its limit",
         [] { return withMember(understated(RepeatedMember("sign.txt", 'A', kGiB), kMemberLimitSignText)); }},
        {"sign.txt: 64 members at the limit",
         [] {
             std::vector<ZipMember> list;
             // The sample log already has a sign.txt, so the archive ends up with 66 members of
             // that name, and the last one carries the real content.
             for (const auto& [n, c] : SampleLog()) list.push_back({n, c, true});
             const std::string last = SampleLog().at("sign.txt");
             for (int i = 0; i < 64; ++i) list.push_back(RepeatedMember("sign.txt", 'A', kMemberLimitSignText));
             list.push_back({"sign.txt", last, true});
             return MakeZip(list);
         }},
        {"root.xml: 1 GiB of zeros", [] { return withMember(RepeatedMember("root.xml", '\0', kGiB)); }},
        {"root.xml: dense, at the limit",
         [] { return withDenseDocument("root.xml", "Device", std::size_t(kMemberLimitRootDocument)); }},
        {"data.xml: 1 GiB of zeros", [] { return withMember(RepeatedMember("data.xml", '\0', kGiB)); }},
        {"data.xml: 1 GiB stated as its limit",
         [] {
             return withMember(understated(RepeatedMember("data.xml", '\0', kGiB), kMemberLimitLongTermDocument));
         }},
        {"data.xml: dense, at the limit",
         [] { return withDenseDocument("data.xml", "Data", std::size_t(kMemberLimitLongTermDocument)); }},
        {"004-01.xml: 1 GiB of zeros", [] { return withMember(RepeatedMember("004-01.xml", '\0', kGiB)); }},
        {"004-01.xml: dense, at the limit",
         [] { return withDenseDocument("004-01.xml", "Pribor", std::size_t(kMemberLimitParamDescription)); }},
        {"tpchr_001.xml: 1 GiB of zeros", [] { return withMember(RepeatedMember("tpchr_001.xml", '\0', kGiB)); }},
        {"tpchr_001.xml: 1 GiB stated as its limit",
         [] {
             // The stated size is the frame-file limit, and the real content is 1 GiB of '<'
             // bytes.
             return withMember(understated(RepeatedMember("tpchr_001.xml", '<', kGiB), kMemberLimitFrameFile));
         }},
        {"std_report.xml: 1 GiB of blanks", [] { return withMember(RepeatedMember("std_report.xml", ' ', kGiB)); }},
        {"100000 empty members before the log",
         [] {
             std::vector<ZipMember> list;
             // 100000 empty entries named sign.txt, placed before every member of the real log.
             for (int i = 0; i < 100000; ++i) list.push_back({"sign.txt", std::string(), false});
             for (const auto& [n, c] : SampleLog()) list.push_back({n, c, true});
             return MakeZip(list);
         }},
    };
}

// Opens the archive as the viewer does and prints what it reported.
int openArchive(const QString& path) {
    QTemporaryDir tmp;
    // Paths and settings live in a throwaway folder, so each open starts from an empty
    // configuration.
    TAppPaths paths(tmp.path() + "/bin", "Quarvex3", tmp.path() + "/config");
    QDir().mkpath(tmp.path() + "/bin");
    TSettingsFile settings(tmp.path() + "/bin/Quarvex3.ini");
    TLogDocument doc(settings, paths);
    const TLoadLogOutcome out = doc.LoadLog(path);
    // Read straight after LoadLog and before any frames load, so it counts only what opening the
    // log inflated.
    const qint64 opened = doc.Archive().ExtractedBytes();
    QStringList said;
    if (!out.Message.isEmpty()) said << out.Message;
    if (!out.ParamMessage.isEmpty()) said << out.ParamMessage;
    if (!out.LongTermMessage.isEmpty()) said << out.LongTermMessage;
    int frames = 0;
    if (out.IsOk()) {
        // Each of the two tables loads its whole listed range, as "Обновить" does.
        for (int tag : {kDataTable, kRstTable}) {
            TFrameTable table(tag);
            TFrameLoader loader(doc, table);
            TLoadRequest req;
            req.Window.Begin = doc.FileList(tag).RangeBegin;
            req.Window.End = doc.FileList(tag).RangeEnd;
            const TLoadResult r = loader.Run(req);
            if (!r.Message.isEmpty()) said << r.Message;
            if (!r.Exception.isEmpty()) said << r.Exception;
            said << r.Skipped;
            frames += r.Taken;
        }
        said << QStringLiteral("%1 frames").arg(frames);
        said << QString::fromUtf8(doc.ReadReportPage(doc.ReportLayoutName()).isEmpty() ? "no report layout"
                                                                                       : "report layout read");
    }
    // Line breaks become spaces so the parent gets one line. The shift by 20 turns bytes into
    // whole MiB.
    std::printf("%s | inflated on opening: %lld MiB\n",
                said.join(QStringLiteral(" / ")).replace(u'\n', u' ').replace(u'\r', u' ').toUtf8().constData(),
                opened >> 20);
    // The return is 0 after any outcome that was reported, so the parent marks a failure only on a
    // crash, a signal or a failed exec.
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Only this form of the arguments opens an archive; any other form runs every shape.
    if (argc == 3 && std::strcmp(argv[1], "--open") == 0) return openArchive(QString::fromLocal8Bit(argv[2]));

    // Deleted on exit, so the archives survive only when DIR is given.
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    QDir().mkpath(dir);
    std::printf("%-42s %10s %8s %8s  %s\n", "shape", "archive", "peak RSS", "CPU s", "reported");
    int i = 0;
    for (const Shape& s : shapes()) {
        // Files are named hostile_01.qvd, hostile_02.qvd and so on, with two digits.
        const QString path = dir + QStringLiteral("/hostile_%1.qvd").arg(++i, 2, 10, QLatin1Char('0'));
        WriteFile(path, s.make());
        // Rows printed so far are flushed before each child, which may run long, and no buffered
        // bytes enter the fork.
        std::fflush(stdout);
        int pipefd[2];
        if (pipe(pipefd) != 0) return 1;
        const pid_t pid = fork();
        if (pid == 0) {
            // The child's report goes into the pipe instead of the terminal.
            dup2(pipefd[1], 1);
            close(pipefd[0]);
            // Runs this same program in --open mode in a fresh process, so its peak memory and CPU
            // time belong to this shape alone.
            execl("/proc/self/exe", argv[0], "--open", path.toLocal8Bit().constData(), nullptr);
            _exit(127);
        }
        // The parent must drop its own write end, or the read below would never see end of file.
        close(pipefd[1]);
        std::string said;
        char buf[4096];
        for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) said.append(buf, std::size_t(n));
        close(pipefd[0]);
        int status = 0;
        struct rusage ru {};
        // wait4 returns the child's resource use together with its status.
        wait4(pid, &status, 0, &ru);
        while (!said.empty() && said.back() == '\n') said.pop_back();
        // CPU time is user time plus system time, with the microseconds added as a fraction of a
        // second.
        const double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                           double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        // The archive size is shown in KB (shift by 10), and ru_maxrss, in kilobytes, is divided
        // into MB.
        std::printf("%-42s %7lld KB %5ld MB %8.2f  %s%s\n", s.name, QFileInfo(path).size() >> 10, ru.ru_maxrss / 1024,
                    cpu, said.c_str(), WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : " [child failed]");
    }
    return 0;
}
