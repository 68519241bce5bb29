// Archives and log file sets for the viewer core tests: a small ZIP writer
// of our own (which can forge any header field), Python's zipfile and
// Info-ZIP's zip, and a minimal signed log in the kits' layout.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qvx::test {

struct ZipMember {
    std::string name;          // bytes as stored (866 or UTF-8)
    std::string data;          // uncompressed content
    bool deflate = true;
    std::uint16_t flags = 0;   // bit 11: UTF-8 name
    std::optional<std::uint32_t> crc{}, compressedSize{}, uncompressedSize{};  // forged values
    std::optional<std::string> packed{};  // raw deflate data written as it is (data then unused)
};

// A deflated member whose content is size copies of fill (size below 4 GiB),
// packed by repeating one compressed MiB: about 1 KB of archive per MiB of
// content, so a member of 1 GiB costs about 1 MB and no time to make.
ZipMember RepeatedMember(const std::string& name, char fill, std::uint64_t size);

// A ZIP file: local headers and data, then the central directory (with
// extraCentral more entries than members) and the end record.
std::string MakeZip(const std::vector<ZipMember>& members, int extraCentral = 0);

// Files of a log, name -> content (bytes as written).
using FileSet = std::map<std::string, std::string>;

void WriteFiles(const QString& dir, const FileSet& files);
bool WriteFile(const QString& path, const std::string& bytes);
std::string ReadFile(const QString& path);

// Packs files into an archive with Python's zipfile (stored or deflated);
// names given as UTF-8 are stored in code page 866 without the UTF-8 flag
// when cp866 is set. False when python3 is missing or fails.
bool ZipWithPython(const QString& archive, const FileSet& files, bool deflate, bool cp866);
// Packs the files of a folder with Info-ZIP's zip (-0 for stored).
bool ZipWithInfoZip(const QString& archive, const QString& dir, const std::vector<std::string>& names,
                    bool deflate);

// UTF-8 to windows-1251 / 866 bytes.
std::string Cp1251(const std::string& utf8);
std::string Cp866(const std::string& utf8);

// sign.txt letters for the given files: root.xml and data.xml digested by
// lines, all others as bytes, under the default key and salt.
std::string SignLetters(const FileSet& files, const std::vector<std::string>& names);
std::string SignLettersFromPlain(const std::string& plain);
// The deciphered list of every file except sign.txt: "name=DIGEST" + CR LF each.
std::string SignPlain(const FileSet& files);

// A complete small log in the kits' layout: root.xml, data.xml, 004-01.xml,
// tpchr_001.xml, tpchr_002.xml, tp_001.xml and sign.txt over the first four
// documents and the frame files.
FileSet SampleLog();
// sign.txt of a file set, recomputed over every file except sign.txt.
void Resign(FileSet& files);
// sign.txt over root.xml, data.xml and the frame files only (tpchr_*, tp_*),
// as other producers write it.
void SignCoreOnly(FileSet& files);

// The sample log with a report: the layout std_report.xml of three pages
// (front_page.htm «Титульный лист» and std_table_opr.htm «Таблица
// оперативных данных» chosen, std_param_list.htm not), the head, tail and
// break pages, the style file std_styles.css the head takes and the style
// sheet std_report_header.xsl the title page applies; every member listed
// in sign.txt, as the host lists them.
FileSet SampleReportLog();

// One frame file of n frames from the given minute on, 17 parameters each,
// in the layout the kits write (TABs, CR LF, windows-1251).
std::string FrameFile(int frames, int firstMinute = 0, int day = 10);

// The host program and kits of this build, when they were built.
QString HostProgram();   // QVX_BIN_DIR/qvbconv or empty
QString KitsDir();       // QVX_BIN_DIR/kits

// A process of the tests' own: it exists and is not a zombie; it is gone
// within ms; its id as a file holds it (0 when there is none).
bool ProcessAlive(qint64 pid);
bool ProcessGoneWithin(qint64 pid, int ms);
qint64 ReadPidFile(const QString& file);

// Files that are no regular files, and one that states no size and reads on
// far beyond every limit of the viewer.
enum class TSpecialFile {
    Fifo,          // a named pipe without a writer
    DevZeroLink,   // a link to /dev/zero
    Socket,        // a bound local socket
    Folder,        // an empty folder
    DanglingLink,  // a link to nothing
    EndlessLink,   // a link to /proc/self/pagemap: a regular file of size 0 that reads on for GiBs
};
const char* SpecialFileLabel(TSpecialFile kind);
// Puts a file of that kind at path (whatever was there goes); false when it
// cannot be made here (EndlessLink: /proc/self/pagemap cannot be read).
bool MakeSpecialFile(const QString& path, TSpecialFile kind);

// Watches a test for a read that would wait for good. After seconds it
// opens each of the FIFOs for writing and closes it again, over and over
// (a reader waiting in its open or read then sees the end of the file),
// and Fired() tells the test; when the watch has still not ended as long
// again after that, it says what hung and ends the program with 1.
class TWatchdog {
public:
    TWatchdog(const QString& what, int seconds, const QStringList& fifos = {});
    ~TWatchdog();
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;
    bool Fired() const { return fired_; }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

} // namespace qvx::test
