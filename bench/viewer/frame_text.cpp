/*
 * Builds synthetic frame-file text in memory: an XML header, then kFramesPerFile Frame elements
 * dated one minute apart from 01.01.14, each with 13 numeric and 4 bit-string Par values derived
 * from its global frame number. Also names the files numbered from 001.
 */
#include "frame_text.h"

#include <cstdio>

namespace qvx::bench {

std::string FrameFile(int index) {
    std::string s;
    s.reserve(300000);
    s += "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Data DTformat=\"dd.MM.yy hh:mm:ss\">\r\n";
    char line[96];
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int f = 0; f < kFramesPerFile; ++f) {
        const long frame = long(index) * kFramesPerFile + f;
        long minutes = frame;
        const int minute = int(minutes % 60), hour = int(minutes / 60 % 24);
        long day = minutes / 1440;
        int year = 14, month = 0;
        // February gets 29 days when the two-digit year divides by 4. For example, frame 84960 is
        // day 59: Jan takes 31, Feb 28, so it prints 01.03.14.
        while (day >= kDays[month] + (month == 1 && year % 4 == 0)) {
            day -= kDays[month] + (month == 1 && year % 4 == 0);
            if (++month == 12) { month = 0; ++year; }
        }
        std::snprintf(line, sizeof line, "\t<Frame DT=\"%02ld.%02d.%02d %02d:%02d:00\">\r\n", day + 1, month + 1, year,
                      hour, minute);
        s += line;
        for (int p = 1; p <= 17; ++p) {
            // Values run from 0 to 249.9375; frame 0, Par 1 gives 13/16, printed " 0.81".
            if (p <= 13)
                std::snprintf(line, sizeof line, "\t\t<Par ID=\"%d\">%5.2f</Par>\r\n", p, double((frame * 7 + p * 13) % 4000) / 16.0);
            else
                std::snprintf(line, sizeof line, "\t\t<Par ID=\"%d\">%s</Par>\r\n", p, (frame + p) % 3 ? "00010010" : "10000001");
            s += line;
        }
        s += "\t</Frame>\r\n";
    }
    s += "</Data>\r\n";
    return s;
}

std::vector<std::string> FrameFileNames(long frames) {
    std::vector<std::string> names;
    char name[32];
    // Rounds up: 1001 frames give three names, and zero frames give none.
    for (long i = 0; i * kFramesPerFile < frames; ++i) {
        std::snprintf(name, sizeof name, "tpchr_%03ld.xml", i + 1);
        names.emplace_back(name);
    }
    return names;
}

} // namespace qvx::bench
