/*
 * Forks a child that lowers one soft resource limit, runs a test body and writes its text into a
 * pipe. The parent reads the pipe to end-of-file, then reaps the child and reports how it ended.
 * The child exits 0 after the body ran, 2 when setrlimit failed, and 3 when its report could not
 * be fully written.
 */
#include "support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

ChildResult RunWithLimit(int resource, rlim_t limitValue,
                         const std::function<std::string()>& body) {
    ChildResult result;
    int fds[2];
    // On a pipe or fork failure the default result comes back: not exited, status -1, empty
    // report.
    if (::pipe(fds) != 0) return result;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        struct rlimit limit {};
        ::getrlimit(resource, &limit);
        // Only the soft limit changes; the hard limit keeps its read value, so a limitValue above
        // it makes setrlimit fail.
        limit.rlim_cur = limitValue;
        int code = ::setrlimit(resource, &limit) == 0 ? 0 : 2;
        std::string report = code == 0 ? body() : "setrlimit failed";
        // The pipe is not a regular file, so the limit does not apply to it.
        for (size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                code = 3;
                break;
            }
            done += size_t(n);
        }
        ::close(fds[1]);
        ::_exit(code);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (;;) {
        // End-of-file arrives only because the parent closed its own write end above; otherwise
        // this read would block after the child exits.
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.report.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    // Retrying on EINTR keeps a signal from leaving the child unreaped.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

ChildResult RunWithFileSizeLimit(rlim_t fileSizeLimit, const std::function<std::string()>& body) {
    return RunWithLimit(RLIMIT_FSIZE, fileSizeLimit, body);
}

rlim_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return rlim_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}
