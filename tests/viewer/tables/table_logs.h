// Logs for the table tests: three days of operating data in two frame
// files and one overload file, with frames and file list entries made to
// order.
#pragma once

#include <QDateTime>

#include <string>
#include <vector>

#include "test_archives.h"

namespace qvx::test {

QDateTime DT(int d, int mo, int y, int h, int mi, int s = 0);

struct Frame {
    std::string dt;                  // "dd.MM.yy hh:mm:ss"
    std::vector<std::string> pars;   // Par 1..n
};

std::string FramesXml(const std::vector<Frame>& frames);
std::string FileEntry(const std::string& name, const std::string& b, const std::string& e, const std::string& days);
// Columns: 0 "№", 1 time, 2 UgStr (analog, min -10, max 125), 3 LStr
// (analog, calculated), 4 Выходы (3 bits). Data frames on 10, 11 and 12
// January 2014, overloads on 11 and 12 January.
FileSet ThreeDayLog();
// ThreeDayLog with three more data files of 200 frames on 20 January 2014
// (big_0.xml to big_2.xml) listed first, signed.
FileSet ThreeDayLogWithBigFiles();

} // namespace qvx::test
