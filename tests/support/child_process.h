// Runs part of a test in a forked child process, for conditions a test must not impose on its
// own process (a file-size limit, say). The child reports back through a pipe.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>

struct ChildResult {
    bool exited = false;  // ended normally (not by a signal)
    int status = -1;      // its exit status
    std::string report;   // what the body returned
};

// Forks; the child ignores SIGXFSZ, sets its file-size limit (RLIMIT_FSIZE) to `fileSizeLimit`
// bytes, runs `body` and sends back its text. The child never returns into the test program.
ChildResult RunWithFileSizeLimit(rlim_t fileSizeLimit, const std::function<std::string()>& body);
