// A second program on one settings file, for the settings tests:
//   qvx_settings_writer write INI SECTION PREFIX COUNT
//       writes PREFIX1=1 .. PREFIXcount=count into SECTION, one write each;
//   qvx_settings_writer hold INI
//       takes the settings file's lock, prints "locked" and waits to be killed.
#include <QCoreApplication>
#include <QLockFile>
#include <QThread>

#include <cstdio>

#include "settings_file.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("write")) {
        qvx::TSettingsFile ini(args[2]);
        const int count = args[5].toInt();
        for (int i = 1; i <= count; ++i) {
            if (!ini.WriteString(args[3], args[4] + QString::number(i), QString::number(i))) {
                std::fprintf(stderr, "%s\n", ini.LastError().toLocal8Bit().constData());
                return 1;
            }
        }
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("hold")) {
        QLockFile lock(qvx::TSettingsFile(args[2]).LockPath());
        if (!lock.tryLock(10000)) return 1;
        std::printf("locked\n");
        std::fflush(stdout);
        for (;;) QThread::sleep(1);
    }
    std::fprintf(stderr, "usage: qvx_settings_writer write INI SECTION PREFIX COUNT | hold INI\n");
    return 2;
}
