// Style sheets a hostile log may carry, for the tests of the style sheet
// process: each one stays within the bound of steps of a sheet, and used to
// crash the viewer, hold its window for tens of seconds or take gigabytes.
// Also: a report of such sheets as an archive's layout, and the style sheet
// processes this program has running.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_archives.h"

namespace qvx::test {

inline const std::string kXslHead =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output method=\"html\" encoding=\"windows-1251\"/>";

// A sheet whose output is text: <p>text</p>.
inline std::string TextSheet(const std::string& text) {
    return kXslHead + "<xsl:template match=\"/\"><p>" + text + "</p></xsl:template></xsl:stylesheet>";
}

// A template that calls itself 490 levels deep (within libxslt's depth of
// 1,000 calls and variables), each call two hundred elements deeper: a
// result tree 98,000 levels deep, copied at the end. The copy recurses as
// deep as the tree and overflows the stack.
inline std::string DeepTreeCopied() {
    std::string open, close;
    for (int i = 0; i < 200; ++i) {
        open += "<e>";
        close += "</e>";
    }
    return kXslHead +
           "<xsl:template match=\"/\"><xsl:variable name=\"t\"><xsl:call-template name=\"r\">"
           "<xsl:with-param name=\"n\" select=\"490\"/></xsl:call-template></xsl:variable>"
           "<xsl:copy-of select=\"$t\"/></xsl:template>"
           "<xsl:template name=\"r\"><xsl:param name=\"n\"/>" + open +
           "<xsl:if test=\"$n &gt; 0\"><xsl:call-template name=\"r\"><xsl:with-param name=\"n\" "
           "select=\"$n - 1\"/></xsl:call-template></xsl:if>" + close + "</xsl:template></xsl:stylesheet>";
}

// A template doubling a string n times, and a variable of sixteen a's so
// doubled.
inline const std::string kDoubling =
    "<xsl:template name=\"d\"><xsl:param name=\"s\"/><xsl:param name=\"n\"/><xsl:choose>"
    "<xsl:when test=\"$n = 0\"><xsl:value-of select=\"$s\"/></xsl:when><xsl:otherwise>"
    "<xsl:call-template name=\"d\"><xsl:with-param name=\"s\" select=\"concat($s,$s)\"/>"
    "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:otherwise></xsl:choose>"
    "</xsl:template>";

inline std::string Doubled(const std::string& name, int times) {
    return "<xsl:variable name=\"" + name + "\"><xsl:call-template name=\"d\"><xsl:with-param name=\"s\" "
           "select=\"'aaaaaaaaaaaaaaaa'\"/><xsl:with-param name=\"n\" select=\"" + std::to_string(times) +
           "\"/></xsl:call-template></xsl:variable>";
}

// One call of contains() on a string of 1 MiB with a needle of needleKiB
// KiB that matches everywhere but at its last character: a single XPath
// operation of 1 MiB times the needle's length.
inline std::string ContainsOnALongString(int needleKiB) {
    const int times = int(std::lround(std::log2(needleKiB * 64.0)));
    return kXslHead + kDoubling + Doubled("hay", 16) + Doubled("a", times) +
           "<xsl:variable name=\"needle\" select=\"concat(substring($a, 2), 'b')\"/>"
           "<xsl:template match=\"/\"><p><xsl:value-of select=\"contains(string($hay), $needle)\"/></p>"
           "</xsl:template></xsl:stylesheet>";
}

// One xsl:sort of the nodes WorstCaseSortNodes puts into the long-term
// document.
inline std::string SortOfManyNodes() {
    return kXslHead +
           "<xsl:template match=\"/\"><p><xsl:for-each select=\"//Sort/v\"><xsl:sort select=\".\" "
           "data-type=\"number\"/><xsl:if test=\"position() = 1\"><xsl:value-of select=\".\"/></xsl:if>"
           "</xsl:for-each></p></xsl:template></xsl:stylesheet>";
}

// count numbers in the worst order for libxslt's sort (Shell's, by halves):
// the larger half at the even places and the smaller at the odd ones, so
// that every pass but the last leaves them as they are and the last moves
// each small number past the large ones before it.
inline std::string WorstCaseSortNodes(int count) {
    std::string s = "<Sort>";
    for (int i = 0; i < count; ++i)
        s += "<v>" + std::to_string(i % 2 == 0 ? count / 2 + i / 2 : i / 2) + "</v>";
    return s + "</Sort>";
}

// The sample log with WorstCaseSortNodes(count) in its long-term document.
inline void AddSortNodes(FileSet& files, int count) {
    std::string& data = files["data.xml"];
    const auto end = data.rfind("</Data>");
    data.insert(end, WorstCaseSortNodes(count));
}

// A sheet writing mib MiB of a's.
inline std::string WritesMiB(int mib) {
    const int times = int(std::lround(std::log2(mib * 65536.0)));
    return kXslHead + kDoubling + Doubled("big", times) +
           "<xsl:template match=\"/\"><p><xsl:value-of select=\"$big\"/></p></xsl:template></xsl:stylesheet>";
}

// The tag of a style sheet.
inline std::string XslTag(const std::string& src, const std::string& sheet) {
    return "<#apply_xsl src=" + src + " template=" + sheet + ">";
}

// The sample log with a layout of one page, the body given, and the sheets
// as members; signed.
inline FileSet WithReportPage(FileSet files, const std::string& body,
                              const std::vector<std::pair<std::string, std::string>>& sheets) {
    files["std_report.xml"] =
        Cp1251(std::string("<?xml version=\"1.0\" encoding=\"windows-1251\"?><report><template>"
                           "<frame fname=\"page.htm\" selected=\"true\">Титульный лист</frame></template>"
                           "<head fname=\"head.htm\"/><tail fname=\"tail.htm\"/>"
                           "<pagebreak fname=\"break.htm\"/></report>"));
    files["head.htm"] = "<html><head></head><body>";
    files["page.htm"] = Cp1251(body);
    files["tail.htm"] = "</body></html>";
    files["break.htm"] = "<hr>";
    for (const auto& [name, sheet] : sheets) files[name] = sheet;
    Resign(files);
    return files;
}

// The style sheet processes this program has running (or not yet reaped).
inline std::vector<int> StyleSheetProcesses() {
    std::vector<int> found;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        if (open < 0 || close < open) continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (stat.mid(open + 1, close - open - 1) == "quarvex-xslt" && fields.size() > 1 &&
            fields[1] == self.toLatin1())
            found.push_back(pid.toInt());
    }
    return found;
}

} // namespace qvx::test
