// Places where writing fails, for the tests of failed output: a child
// process whose files cannot grow beyond a limit (a write past it fails
// with EFBIG), and a small tmpfs that runs full (ENOSPC; needs root).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace qvx::test {

// Runs fn in a forked child in which no file may grow beyond limit bytes
// (SIGXFSZ ignored). fn's text comes back through a pipe (at most 64 KiB);
// a child that does not end normally gives "child ended abnormally".
inline std::string run_with_file_size_limit(unsigned long limit, const std::function<std::string()>& fn) {
    int fds[2];
    if (::pipe(fds) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::string("fork: ") + std::strerror(errno);
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{rlim_t(limit), rlim_t(limit)};
        std::string answer = ::setrlimit(RLIMIT_FSIZE, &lim) == 0 ? fn() : "setrlimit failed";
        if (answer.size() > 65536) answer.resize(65536);
        const char* p = answer.data();
        std::size_t left = answer.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            p += n;
            left -= std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buf, std::size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child ended abnormally";
    return answer;
}

// A tmpfs of the given size ("64k", "7m") mounted on a fresh folder under
// /tmp for the object's lifetime. Mounting needs root; mounted() tells
// whether it worked (the tests skip otherwise).
class Small_tmpfs {
public:
    explicit Small_tmpfs(const std::string& size) {
        if (::geteuid() != 0) {
            reason_ = "not root";
            return;
        }
        char tmpl[] = "/tmp/qvx_tmpfs_XXXXXX";
        if (!::mkdtemp(tmpl)) {
            reason_ = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        path_ = tmpl;
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            reason_ = std::string("mount: ") + std::strerror(errno);
            ::rmdir(path_.c_str());
            path_.clear();
            return;
        }
        mounted_ = true;
    }
    ~Small_tmpfs() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    Small_tmpfs(const Small_tmpfs&) = delete;
    Small_tmpfs& operator=(const Small_tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string reason_;
    bool mounted_ = false;
};

} // namespace qvx::test
