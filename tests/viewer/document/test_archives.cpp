/*
 * Builds the archives, files and processes the document tests use. MakeZip writes a ZIP by hand,
 * one local header and payload per member followed by the central directory and end record, and
 * lets a member override its CRC, sizes or packed bytes; RepeatedMember packs huge members
 * cheaply, while ZipWithPython and ZipWithInfoZip call outside tools. SampleLog and
 * SampleReportLog hold a small log, and Resign or SignCoreOnly must run after every change to its
 * members so that sign.txt, built by PlainOf from salted member digests and enciphered with the
 * default key, matches them. The rest makes special files, polls processes through /proc and runs
 * TWatchdog.
 */
#include "test_archives.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codepage.h"
#include "pc1.h"
#include "sign_digest.h"

namespace qvx::test {
namespace {

// Little-endian, as ZIP fields are: low byte first, and only the low 16 bits of v are kept.
void put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
// Low half first, so 0x04034B50 is written as the bytes 50 4B 03 04.
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// Raw deflate data at the given level. Z_FINISH ends the stream; a full
// flush leaves it open on a byte boundary with no reference back, so copies
// of it can follow each other.
std::string deflateRaw(const std::string& data, int level, int flush) {
    // Negative window bits give raw deflate without a zlib header or trailer, the form a ZIP
    // member holds.
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the whole output of one deflate call, with all the input given at once.
    std::string out(deflateBound(&zs, uLong(data.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, flush);
    // total_out is how many bytes the single call produced.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Level 6 and a finished stream, for members that MakeZip deflates itself.
std::string rawDeflate(const std::string& data) { return deflateRaw(data, 6, Z_FINISH); }

} // namespace

// Packs size bytes of one character without compressing them all: one 1 MiB chunk is compressed
// once and its full-flushed block repeated, then a finished block holds the rest, which may be
// empty. For 2.5 MiB that is two copies and a 512 KiB tail.
ZipMember RepeatedMember(const std::string& name, char fill, std::uint64_t size) {
    constexpr std::uint64_t kChunk = std::uint64_t(1) << 20;
    const std::string chunk(kChunk, fill);
    const std::string block = deflateRaw(chunk, 9, Z_FULL_FLUSH);
    const auto chunkCrc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), uInt(kChunk)));
    std::string packed;
    packed.reserve(std::size_t(size / kChunk * block.size() + 64));
    std::uint32_t crc = 0;
    for (std::uint64_t i = 0; i < size / kChunk; ++i) {
        packed += block;
        // crc32_combine gives the CRC of two pieces joined, so the CRC of the whole never needs
        // the whole data; 0 is the CRC of nothing.
        crc = std::uint32_t(crc32_combine(crc, chunkCrc, z_off_t(kChunk)));
    }
    const std::string rest(std::size_t(size % kChunk), fill);
    packed += deflateRaw(rest, 9, Z_FINISH);
    crc = std::uint32_t(
        crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(rest.data()), uInt(rest.size())), z_off_t(rest.size())));
    // Data stays empty and deflate is set, so MakeZip writes the packed bytes and the CRC and size
    // given here instead of its own.
    ZipMember m{name, std::string(), true};
    m.packed = std::move(packed);
    m.crc = crc;
    // The header field is 32 bits, so only the low 32 bits of size are kept.
    m.uncompressedSize = std::uint32_t(size);
    return m;
}

// Each member gets a local header and payload, then its central entry; extraCentral more copies of
// the first member's central entry, with zero CRC, sizes and offset, follow, and the end record
// counts them as entries too. Offsets and sizes are 32-bit, with no ZIP64 records.
std::string MakeZip(const std::vector<ZipMember>& members, int extraCentral) {
    std::string out, central;
    int entries = 0;
    auto centralEntry = [&](const ZipMember& m, std::uint32_t crc, std::uint32_t csize, std::uint32_t usize,
                            std::uint32_t offset) {
        // Central entry signature, then version made by and version needed, both 20.
        put32(central, 0x02014B50);
        put16(central, 20);
        put16(central, 20);
        put16(central, m.flags);
        put16(central, m.deflate ? 8 : 0);
        put16(central, 0);
        // Modification time and date, the same values the local header gets.
        put16(central, 0x21);
        put32(central, crc);
        put32(central, csize);
        put32(central, usize);
        // Name length, then zero extra and comment lengths, disk number, internal and external
        // attributes.
        put16(central, std::uint32_t(m.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += m.name;
        ++entries;
    };
    for (const ZipMember& m : members) {
        // Packed bytes win; otherwise data is deflated here or stored as it is.
        const std::string payload = m.packed ? *m.packed : m.deflate ? rawDeflate(m.data) : m.data;
        const std::uint32_t crc =
            m.crc.value_or(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), uInt(m.data.size()))));
        const std::uint32_t csize = m.compressedSize.value_or(std::uint32_t(payload.size()));
        const std::uint32_t usize = m.uncompressedSize.value_or(std::uint32_t(m.data.size()));
        // Where this local header starts, recorded in the central entry.
        const auto offset = std::uint32_t(out.size());
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, m.flags);
        put16(out, m.deflate ? 8 : 0);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, csize);
        put32(out, usize);
        put16(out, std::uint32_t(m.name.size()));
        put16(out, 0);
        out += m.name;
        out += payload;
        centralEntry(m, crc, csize, usize, offset);
    }
    // Added only when there is a first member to copy.
    for (int i = 0; i < extraCentral && !members.empty(); ++i) centralEntry(members.front(), 0, 0, 0, 0);
    const auto centralOffset = std::uint32_t(out.size());
    out += central;
    // End record: disk numbers 0, entry count on this disk and in all, central size and offset, no
    // comment.
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(entries));
    put16(out, std::uint32_t(entries));
    put32(out, std::uint32_t(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}

// Creates missing parent folders first; true only when the file opened and every byte was written.
bool WriteFile(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    return f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

std::string ReadFile(const QString& path) {
    QFile f(path);
    // An unreadable file gives the same empty result as an empty one.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

void WriteFiles(const QString& dir, const FileSet& files) {
    // Names are UTF-8 paths relative to dir and may include subfolders, which WriteFile creates.
    for (const auto& [name, content] : files) WriteFile(dir + "/" + QString::fromUtf8(name), content);
}

// Each content goes to a numbered temporary file and python3's zipfile stores it under its given
// name; true only when the script exits normally with code 0 within 60 seconds.
bool ZipWithPython(const QString& archive, const FileSet& files, bool deflate, bool cp866) {
    QTemporaryDir tmp;
    QStringList names;
    int i = 0;
    for (const auto& [name, content] : files) {
        // Plain numbered names on disk, so a member name never has to be a valid local file name.
        const QString file = tmp.path() + QStringLiteral("/f%1").arg(i++);
        WriteFile(file, content);
        names << file << QString::fromUtf8(name);
    }
    // Names as given; with cp866 the name bytes are written in code page 866
    // and the UTF-8 flag stays clear.
    const char* script = R"PY(
import sys, zipfile
out, method, cp866 = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
pairs = sys.argv[4:]
if cp866:
    def enc(self):
        return self.filename.encode("cp866"), self.flag_bits
    zipfile.ZipInfo._encodeFilenameFlags = enc
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED if method else zipfile.ZIP_STORED) as z:
    for k in range(0, len(pairs), 2):
        z.write(pairs[k], pairs[k + 1])
)PY";
    QProcess p;
    p.setProgram(QStringLiteral("python3"));
    // The script reads the archive path, method flag and cp866 flag, then the file and member name
    // pairs in order.
    p.setArguments(QStringList{QStringLiteral("-c"), QString::fromUtf8(script), archive,
                               deflate ? QStringLiteral("1") : QStringLiteral("0"),
                               cp866 ? QStringLiteral("1") : QStringLiteral("0")} + names);
    // The tool's output goes to the test's own output.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start();
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Runs Info-ZIP zip in dir, so names are relative to it; -q keeps it quiet, -X leaves out extra
// file attributes and -0 stores without compression.
bool ZipWithInfoZip(const QString& archive, const QString& dir, const std::vector<std::string>& names, bool deflate) {
    QStringList args{QStringLiteral("-q"), QStringLiteral("-X")};
    if (!deflate) args << QStringLiteral("-0");
    args << archive;
    for (const auto& n : names) args << QString::fromUtf8(n);
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProgram(QStringLiteral("zip"));
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start();
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::string Cp1251(const std::string& utf8) {
    std::string out;
    Utf8ToCp1251(utf8, out);
    return out;
}

std::string Cp866(const std::string& utf8) { return Utf8ToCp866(utf8); }

// Letters for sign.txt, enciphered with the default key.
std::string SignLettersFromPlain(const std::string& plain) { return EncodeSignText(plain, kDefaultSignKey); }

namespace {

// Builds one "name=digest" line ending in CR LF per name, in the order given; a name missing from
// files throws from at.
std::string PlainOf(const FileSet& files, const std::vector<std::string>& names) {
    std::string plain;
    for (const auto& n : names) {
        const std::string& content = files.at(n);
        // Only these two members are digested after line normalisation, the rest as raw bytes.
        const bool byLines = n == "root.xml" || n == "data.xml";
        plain += n + "=" + MemberDigest(byLines ? NormaliseLines(content) : content, kDefaultSignSalt) + "\r\n";
    }
    return plain;
}

// Every member name except sign.txt, in the set's own order.
std::vector<std::string> AllButSign(const FileSet& files) {
    std::vector<std::string> names;
    for (const auto& [n, c] : files)
        if (n != "sign.txt") names.push_back(n);
    return names;
}

} // namespace

std::string SignLetters(const FileSet& files, const std::vector<std::string>& names) {
    return SignLettersFromPlain(PlainOf(files, names));
}

std::string SignPlain(const FileSet& files) { return PlainOf(files, AllButSign(files)); }

// Run after any change to a member, or sign.txt no longer matches it.
void Resign(FileSet& files) { files["sign.txt"] = SignLetters(files, AllButSign(files)); }

// Signs root.xml, data.xml and members whose names begin with tpchr_ or tp_; any other member is
// left out of sign.txt.
void SignCoreOnly(FileSet& files) {
    std::vector<std::string> names{"root.xml", "data.xml"};
    for (const auto& [n, c] : files)
        if (n.rfind("tpchr_", 0) == 0 || n.rfind("tp_", 0) == 0) names.push_back(n);
    files["sign.txt"] = SignLetters(files, names);
}

// One frame per minute from firstMinute, each with 17 Par elements: 1 to 13 hold numbers, 14 to 17
// bit strings that alternate with the frame's parity.
std::string FrameFile(int frames, int firstMinute, int day) {
    std::string s = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data DTformat=\"dd.MM.yy hh:mm:ss\">\r\n";
    char buf[128];
    for (int f = 0; f < frames; ++f) {
        const int m = firstMinute + f;
        // Minutes past midnight of day become the stamp: with day 11, m = 1500 gives "12.01.14
        // 01:00:00".
        std::snprintf(buf, sizeof buf, "\t<Frame DT=\"%02d.01.14 %02d:%02d:00\">\r\n", day + m / 1440, (m / 60) % 24, m % 60);
        s += buf;
        for (int p = 1; p <= 17; ++p) {
            // %5.2f pads to five characters: frame 1, parameter 1 gives 0.5 + 1 = " 1.50"; values
            // repeat every 50 frames.
            if (p <= 13) std::snprintf(buf, sizeof buf, "\t\t<Par ID=\"%d\">%5.2f</Par>\r\n", p, (f % 50) * 0.5 + p);
            else std::snprintf(buf, sizeof buf, "\t\t<Par ID=\"%d\">%s</Par>\r\n", p, (f & 1) ? "00010010" : "10000001");
            s += buf;
        }
        s += "\t</Frame>\r\n";
    }
    s += "</Data>\r\n";
    return s;
}

// The root names its parameter file, data file and report; data.xml lists the frame files, and
// tpchr_001 and tpchr_002 below hold exactly the minutes listed for them.
FileSet SampleLog() {
    FileSet f;
    // Converted to windows-1251 bytes, as each declaration states.
    f["root.xml"] = Cp1251(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<Device signature=\"$5EC01A37\">\r\n"
        "\t<KranName val=\"КС-55713-1К\">Наименование крана</KranName>\r\n"
        "\t<q_max val=\"25.0\">Максимальная грузоподъёмность, т</q_max>\r\n"
        "\t<ImportDT val=\"28.03.2014 04:36:12\" DTformat=\"dd.MM.yyyy hh:mm:ss\">Дата и время считывания</ImportDT>\r\n"
        "\t<KranNumber val=\"\">Номер крана</KranNumber>\r\n"
        "\t<DeviceNumber val=\"12345\">Номер прибора</DeviceNumber>\r\n"
        "\t<flDevParamDescr fname=\"004-01.xml\"/>\r\n"
        "\t<flDevData fname=\"data.xml\"/>\r\n"
        "\t<flDevReport fname=\"std_report.xml\"/>\r\n"
        "\t<devOpTime BeginDT=\"2014/01/10 00:00:00\" EndDT=\"2014/01/10 00:04:00\" DTformat=\"yyyy/MM/dd hh:mm:ss\"/>\r\n"
        "</Device>\r\n");
    f["data.xml"] = Cp1251(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<Data>\r\n\t<TableList>\r\n"
        "\t\t<LLItable Title=\"Долговрем. информ.\">\r\n"
        "\t\t\t<c_sum val=\"2247\">Общее количество рабочих циклов</c_sum>\r\n"
        "\t\t\t<Mch val=\"1234.5\">Моточасы</Mch>\r\n"
        "\t\t</LLItable>\r\n"
        "\t\t<LDtable Title=\"Распределение рабочих циклов\" View=\"chart\" Xlabel=\"степень нагрузки, %\" Ylabel=\"кол-во циклов\">\r\n"
        "\t\t\t<C1 val=\"120\">(5;15)</C1>\r\n"
        "\t\t\t<C13 val=\"3\">&gt;125%</C13>\r\n"
        "\t\t</LDtable>\r\n"
        "\t\t<LDTable2 Columns=\"4\" Title=\"Настройка\">\r\n"
        "\t\t\t<TitleRow><Column>Дата</Column><Column>Параметр</Column><Column>Значение</Column><Column>CRC</Column></TitleRow>\r\n"
        "\t\t\t<Row><Date>01.02.2014</Date><Parameter>P1</Parameter><Value>7</Value></Row>\r\n"
        "\t\t\t<Row><Date>02.02.2014</Date><Parameter>P2</Parameter><Value>8</Value></Row>\r\n"
        "\t\t</LDTable2>\r\n"
        "\t\t<Extra Title=\"Прочее\">\r\n"
        "\t\t\t<A val=\"1\">Первый</A>\r\n"
        "\t\t</Extra>\r\n"
        "\t</TableList>\r\n"
        "\t<DataFileList>\r\n"
        "\t\t<File fname=\"tpchr_001.xml\" BeginDT=\"10.01.14 00:00:00\" EndDT=\"10.01.14 00:02:00\" DTformat=\"dd.MM.yy hh:mm:ss\">\r\n"
        "\t\t\t<Month Number=\"01\" Year=\"2014\" Days=\"10 \"/>\r\n"
        "\t\t</File>\r\n"
        "\t\t<File fname=\"tpchr_002.xml\" BeginDT=\"10.01.14 00:03:00\" EndDT=\"10.01.14 00:04:00\" DTformat=\"dd.MM.yy hh:mm:ss\">\r\n"
        "\t\t\t<Month Number=\"01\" Year=\"2014\" Days=\"10 \"/>\r\n"
        "\t\t</File>\r\n"
        "\t</DataFileList>\r\n"
        "\t<RstFileList>\r\n"
        "\t\t<File fname=\"tp_001.xml\" BeginDT=\"11.01.14 05:00:00\" EndDT=\"12.01.14 06:00:00\" DTformat=\"dd.MM.yy hh:mm:ss\">\r\n"
        "\t\t\t<Month Number=\"01\" Year=\"2014\" Days=\"11 12 \"/>\r\n"
        "\t\t</File>\r\n"
        "\t</RstFileList>\r\n"
        "</Data>\r\n");
    f["004-01.xml"] = Cp1251(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<Pribor Mdf=\"004-01\">\r\n"
        "\t<Title>ОНК-160С</Title>\r\n"
        "\t<Description>Прибор безопасности крана ОНК-160С</Description>\r\n"
        "\t<Parameters>\r\n"
        "\t\t<Param ID=\"1\" Type=\"Analog\" min=\"-10\" max=\"125\">\r\n"
        "\t\t\t<Title ShortName=\"UgStr\" EI=\"град\">Угол подъема стрелы</Title>\r\n"
        "\t\t</Param>\r\n"
        "\t\t<Param ID=\"2\" Type=\"Analog\" Kind=\" calc \" min=\"0\" max=\"63,5\" wmax=\"60.5\">\r\n"
        "\t\t\t<Title ShortName=\"LStr\" EI=\"м\">Длина стрелы</Title>\r\n"
        "\t\t</Param>\r\n"
        "\t\t<Param ID=\"3\" Type=\"Digital\" Length=\"3\">\r\n"
        "\t\t\t<Title>Выходы</Title>\r\n"
        "\t\t\t\t<BitList>\r\n"
        "\t\t\t\t\t<Bit Position=\"0\">вых. 1</Bit>\r\n"
        "\t\t\t\t\t<Bit Position=\"1\">вых. 2</Bit>\r\n"
        "\t\t\t\t\t<Bit Position=\"2\">\"потолок\"</Bit>\r\n"
        "\t\t\t\t</BitList>\r\n"
        "\t\t</Param>\r\n"
        "\t</Parameters>\r\n"
        "</Pribor>\r\n");
    f["tpchr_001.xml"] = FrameFile(3, 0);
    f["tpchr_002.xml"] = FrameFile(2, 3);
    f["tp_001.xml"] = FrameFile(1, 0, 11);
    f["std_report.xml"] = "<report/>";
    // Signs last, after every member is in place.
    Resign(f);
    return f;
}

// Replaces the placeholder report with a template and its pages, so the set is signed again.
FileSet SampleReportLog() {
    FileSet f = SampleLog();
    f["std_report.xml"] = Cp1251(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<report>\r\n\t<template>\r\n"
        "\t\t<frame fname=\"front_page.htm\" selected=\"true\">Титульный лист</frame>\r\n"
        "\t\t<frame fname=\"std_table_opr.htm\" selected=\"true\">Таблица оперативных данных</frame>\r\n"
        "\t\t<frame fname=\"std_param_list.htm\">Приложение. Список параметров прибора</frame>\r\n"
        "\t</template>\r\n\t<head fname=\"std_head.htm\"/>\r\n\t<tail fname=\"std_tail.htm\"/>\r\n"
        "\t<pagebreak fname=\"std_pagebreak.htm\"/>\r\n</report>\r\n");
    f["std_head.htm"] = Cp1251(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n"
        "<title>Отчет</title>\r\n<#use_css src=\"std_styles.css\">\r\n</head><body>\r\n");
    f["front_page.htm"] = Cp1251(
        "<h1>Титульный лист отчета</h1>\r\n<table><#apply_xsl src=\"root\" template=\"std_report_header.xsl\"></table>\r\n");
    f["std_table_opr.htm"] = Cp1251("<h2>Оперативные данные</h2>\r\n<#data_table caption=\"Таблица оперативных данных\">\r\n");
    f["std_param_list.htm"] = Cp1251("<h2>Параметры прибора</h2>\r\n<table><#prib_param id=\"analogs\"></table>\r\n");
    f["std_pagebreak.htm"] = "<hr class=\"pagebreak\">\r\n<br class=\"pagebreak\">\r\n";
    f["std_tail.htm"] = "</body></html>\r\n";
    f["std_styles.css"] = "h1 { color: #123456; }\r\nbr.pagebreak { display: block; }\r\n";
    f["std_report_header.xsl"] =
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\r\n"
        "<xsl:output method=\"html\" encoding=\"windows-1251\"/>\r\n"
        "<xsl:template match=\"/\"><tr><td>crane <xsl:value-of select=\"Device/DeviceNumber/@val\"/></td></tr></xsl:template>\r\n"
        "</xsl:stylesheet>\r\n";
    Resign(f);
    return f;
}

// The empty string when QVX_BIN_DIR is unset or qvbconv there is not executable.
QString HostProgram() {
    const QString bin = qEnvironmentVariable("QVX_BIN_DIR");
    const QString p = bin + QStringLiteral("/qvbconv");
    return !bin.isEmpty() && QFileInfo(p).isExecutable() ? p : QString();
}

// Not checked: with QVX_BIN_DIR unset this is just "/kits".
QString KitsDir() { return qEnvironmentVariable("QVX_BIN_DIR") + QStringLiteral("/kits"); }

// The state letter follows ") " after the command name, which may itself hold ')', hence the last
// one; a zombie ('Z') or dead ('X') process counts as gone, as does an unreadable entry.
bool ProcessAlive(qint64 pid) {
    if (pid <= 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}

// Polls every 20 ms; true as soon as the process is gone, false once ms has passed.
bool ProcessGoneWithin(qint64 pid, int ms) {
    QElapsedTimer t;
    t.start();
    while (ProcessAlive(pid)) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(20);
    }
    return true;
}

qint64 ReadPidFile(const QString& file) {
    QFile f(file);
    // Zero when the file cannot be read or holds no number.
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// Returns "?" for any value outside the listed ones.
const char* SpecialFileLabel(TSpecialFile kind) {
    switch (kind) {
    case TSpecialFile::Fifo: return "Fifo";
    case TSpecialFile::DevZeroLink: return "DevZeroLink";
    case TSpecialFile::Socket: return "Socket";
    case TSpecialFile::Folder: return "Folder";
    case TSpecialFile::DanglingLink: return "DanglingLink";
    case TSpecialFile::EndlessLink: return "EndlessLink";
    }
    return "?";
}

// Whatever is at path goes first: a real folder recursively, anything else, a link to a folder
// included, by unlink, so a link is never followed. Then missing parents are made.
bool MakeSpecialFile(const QString& path, TSpecialFile kind) {
    const QByteArray native = QFile::encodeName(path);
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        ::unlink(native.constData());
    QDir().mkpath(QFileInfo(path).absolutePath());
    switch (kind) {
    case TSpecialFile::Fifo:
        return ::mkfifo(native.constData(), 0600) == 0;
    case TSpecialFile::DevZeroLink:
        return ::symlink("/dev/zero", native.constData()) == 0;
    case TSpecialFile::Socket: {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path and its closing NUL must fit; addr is zeroed, so the byte after the copy is
        // that NUL.
        if (std::size_t(native.size()) >= sizeof addr.sun_path) return false;
        std::memcpy(addr.sun_path, native.constData(), std::size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        // The socket file stays when the socket is closed.
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return bound;
    }
    case TSpecialFile::Folder:
        return QDir().mkpath(path);
    case TSpecialFile::DanglingLink:
        // The target is path plus ".gone", which nothing here creates.
        return ::symlink(QFile::encodeName(path + QStringLiteral(".gone")).constData(), native.constData()) == 0;
    case TSpecialFile::EndlessLink: {
        // Reads eight bytes first: where the kernel refuses them, no link is made and false is
        // returned.
        const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        char probe[8];
        const bool readable = ::read(fd, probe, sizeof probe) == ssize_t(sizeof probe);
        ::close(fd);
        // The target resolves through whichever process opens the link, not this one.
        return readable && ::symlink("/proc/self/pagemap", native.constData()) == 0;
    }
    }
    return false;
}

// A thread waits seconds for the destructor; if it does not come, fired_ is set and every 100 ms
// each FIFO is opened for writing and closed, which releases a reader blocked opening it and gives
// it end of file. After seconds more it prints a message and ends the whole process with status 1.
TWatchdog::TWatchdog(const QString& what, int seconds, const QStringList& fifos) {
    std::vector<QByteArray> pipes;
    for (const QString& f : fifos) pipes.push_back(QFile::encodeName(f));
    const std::string label = what.toStdString();
    // The label and FIFO paths are copied into the thread.
    thread_ = std::thread([this, label, seconds, pipes] {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::chrono::seconds span(seconds);
        // True when done_ was set before the span ran out: the thread ends without firing.
        if (wake_.wait_for(lock, span, [this] { return done_; })) return;
        fired_ = true;
        const auto deadline = std::chrono::steady_clock::now() + span;
        while (!done_) {
            for (const QByteArray& p : pipes) {
                // Non-blocking, so a FIFO without a reader fails at once instead of hanging the
                // thread.
                const int fd = ::open(p.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                std::fprintf(stderr, "%s: still waiting after %d s, ended\n", label.c_str(), 2 * seconds);
                std::fflush(stderr);
                // _Exit skips destructors and exit handlers, so a hung test cannot hold up the
                // ending.
                std::_Exit(1);
            }
            // The wait releases the mutex, which lets the destructor set done_.
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; });
        }
    });
}

// done_ is set under the mutex so the thread's wait sees it, then the thread is woken and joined
// before the members go away.
TWatchdog::~TWatchdog() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

} // namespace qvx::test
