// A second program on one settings file, for the settings tests:
//   qvx_settings_writer [OPTIONS] write INI SECTION PREFIX COUNT
//       writes PREFIX1=1 .. PREFIXcount=count into SECTION, one write each;
//   qvx_settings_writer [OPTIONS] set INI SECTION KEY VALUE
//       writes one value; a failure is printed with its reason;
//   qvx_settings_writer [OPTIONS] hold INI
//       takes the settings file's lock, prints "locked" and waits to be killed.
// Options: --uid N runs as user and group N (the program must start as
// root); --wait MS is how long a write waits for the lock.
#include <QCoreApplication>
#include <QLockFile>
#include <QThread>

#include <grp.h>
#include <unistd.h>

#include <cstdio>

#include "settings_file.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    int wait = qvx::TSettingsFile::kDefaultLockTimeout;
    while (args.size() >= 2 && args[0].startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        const int n = args.takeFirst().toInt();
        if (option == QLatin1String("--uid")) {
            if (setgroups(0, nullptr) != 0 || setgid(gid_t(n)) != 0 || setuid(uid_t(n)) != 0) {
                std::perror("qvx_settings_writer: cannot change the user");
                return 2;
            }
        } else if (option == QLatin1String("--wait")) {
            wait = n;
        }
    }
    if (args.size() == 5 && args[0] == QLatin1String("write")) {
        qvx::TSettingsFile ini(args[1]);
        ini.SetLockTimeout(wait);
        const int count = args[4].toInt();
        for (int i = 1; i <= count; ++i) {
            if (!ini.WriteString(args[2], args[3] + QString::number(i), QString::number(i))) {
                std::fprintf(stderr, "%s\n", ini.LastError().toLocal8Bit().constData());
                return 1;
            }
        }
        return 0;
    }
    if (args.size() == 5 && args[0] == QLatin1String("set")) {
        qvx::TSettingsFile ini(args[1]);
        ini.SetLockTimeout(wait);
        if (!ini.WriteString(args[2], args[3], args[4])) {
            std::fprintf(stderr, "%s\n", ini.LastError().toUtf8().constData());
            return 1;
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("hold")) {
        QLockFile lock(qvx::TSettingsFile(args[1]).LockPath());
        if (!lock.tryLock(10000)) return 1;
        std::printf("locked\n");
        std::fflush(stdout);
        for (;;) QThread::sleep(1);
    }
    std::fprintf(stderr, "usage: qvx_settings_writer [--uid N] [--wait MS] write INI SECTION PREFIX COUNT | "
                         "set INI SECTION KEY VALUE | hold INI\n");
    return 2;
}
