// The viewer program run for a test: one argument given as bytes, the
// environment changed as asked, its standard output and error kept.
#pragma once

#include <QFile>
#include <QString>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace qvx::test {

struct RunResult {
    int exitCode = -1;    // -1: ended by a signal, or not ended in time
    int signal = 0;       // the signal that ended it
    std::string out, err;
};

inline std::string readAll(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Runs program with one argument given as bytes, in folder, with the
// environment changed as given (an entry without '=' removes that
// variable; QVX_EXIT_AFTER_OPEN is 1 unless given or removed); ends it
// after 60 s.
inline RunResult runWithBytes(const std::string& program, const std::string& argument, const std::string& folder,
                              const std::vector<std::string>& setEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = entry.rfind("QVX_EXIT_AFTER_OPEN=", 0) == 0;
        for (const std::string& s : setEnv) {
            const std::string name = s.substr(0, s.find('=')) + '=';
            if (entry.compare(0, name.size(), name) == 0) replaced = true;
        }
        if (!replaced) env.push_back(entry);
    }
    bool exitGiven = false;
    for (const std::string& s : setEnv) {
        if (s == "QVX_EXIT_AFTER_OPEN") exitGiven = true;
        if (s.find('=') == std::string::npos) continue;
        env.push_back(s);
        exitGiven = exitGiven || s.rfind("QVX_EXIT_AFTER_OPEN=", 0) == 0;
    }
    if (!exitGiven) env.push_back("QVX_EXIT_AFTER_OPEN=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program, arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};

    const std::string outPath = folder + "/stdout.txt", errPath = folder + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    RunResult r;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    int status = 0;
    for (int waited = 0;; waited += 20) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (waited > 60000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return r;
        }
        QThread::msleep(20);
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = readAll(outPath);
    r.err = readAll(errPath);
    return r;
}

} // namespace qvx::test
