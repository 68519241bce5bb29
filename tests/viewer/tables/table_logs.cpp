/*
 * Builds frame files and file-list entries as XML strings, then makes test logs by editing the
 * file list in a sample log's data.xml. Each log function changes its files first and calls Resign
 * last, so the signatures cover the final contents.
 */
#include "table_logs.h"

namespace qvx::test {

// Arguments run day, month, year, and the result is in UTC.
QDateTime DT(int d, int mo, int y, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

std::string FramesXml(const std::vector<Frame>& frames) {
    std::string s = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data DTformat=\"dd.MM.yy hh:mm:ss\">\r\n";
    for (const Frame& f : frames) {
        s += "\t<Frame DT=\"" + f.dt + "\">\r\n";
        // Par IDs count from 1 in the order of pars, so {"5", "1", "101"} gives IDs 1, 2 and 3.
        for (std::size_t i = 0; i < f.pars.size(); ++i)
            s += "\t\t<Par ID=\"" + std::to_string(i + 1) + "\">" + f.pars[i] + "</Par>\r\n";
        s += "\t</Frame>\r\n";
    }
    return s + "</Data>\r\n";
}

// The month is always January 2014, and days is a space-separated list such as "11 12".
std::string FileEntry(const std::string& name, const std::string& b, const std::string& e, const std::string& days) {
    return "\t\t<File fname=\"" + name + "\" BeginDT=\"" + b + "\" EndDT=\"" + e +
           "\" DTformat=\"dd.MM.yy hh:mm:ss\">\r\n\t\t\t<Month Number=\"01\" Year=\"2014\" Days=\"" + days +
           "\"/>\r\n\t\t</File>\r\n";
}

FileSet ThreeDayLog() {
    FileSet f = SampleLog();
    f["tpchr_001.xml"] = FramesXml({{"10.01.14 22:00:00", {"5", "1", "101"}},
                                    {"10.01.14 23:00:00", {"15", "2", "001"}},
                                    {"10.01.14 23:59:30", {"25", "3", "100"}}});
    f["tpchr_002.xml"] = FramesXml({{"11.01.14 00:00:10", {"9.99", "4", "111"}},
                                    {"11.01.14 12:00:00", {"---", "5", "10"}},
                                    {"12.01.14 08:00:00", {"20", "6", ""}},
                                    {"12.01.14 09:00:00", {"20.01", "7", "000"}}});
    f["tp_001.xml"] = FramesXml({{"11.01.14 05:00:00", {"1", "1", "111"}}, {"12.01.14 06:00:00", {"2", "2", "000"}}});
    std::string data = f["data.xml"];
    const auto a = data.find("\t<DataFileList>");
    const auto b = data.find("</Data>");
    // Everything from the old "\t<DataFileList>" up to "</Data>" is replaced, so both lists are
    // rebuilt from these three entries alone.
    data = data.substr(0, a) + "\t<DataFileList>\r\n" +
           FileEntry("tpchr_001.xml", "10.01.14 22:00:00", "10.01.14 23:59:30", "10") +
           FileEntry("tpchr_002.xml", "11.01.14 00:00:10", "12.01.14 09:00:00", "11 12") +
           "\t</DataFileList>\r\n\t<RstFileList>\r\n" +
           FileEntry("tp_001.xml", "11.01.14 05:00:00", "12.01.14 06:00:00", "11 12") + "\t</RstFileList>\r\n" +
           data.substr(b);
    f["data.xml"] = data;
    Resign(f);
    return f;
}

FileSet ThreeDayLogWithBigFiles() {
    FileSet files = ThreeDayLog();
    std::string list;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "big_" + std::to_string(i) + ".xml";
        files[name] = FrameFile(200, i * 200, 20);
        list += FileEntry(name, "20.01.14 00:00:00", "21.01.14 00:00:00", "20");
    }
    // The reference edits the map's data.xml in place, so no write-back is needed.
    std::string& data = files["data.xml"];
    // 17 is the length of "\t<DataFileList>\r\n" (1 + 14 + 2), so the big files go right after the
    // opening tag, ahead of tpchr_001.xml.
    data.insert(data.find("\t<DataFileList>\r\n") + 17, list);
    Resign(files);
    return files;
}

} // namespace qvx::test
