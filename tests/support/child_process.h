// Runs part of a test in a forked child process, for conditions a test must not impose on its
// own process (a file-size or address-space limit, say). The child reports back through a pipe.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>

struct ChildResult {
    bool exited = false;  // ended normally (not by a signal)
    int status = -1;      // its exit status
    std::string report;   // what the body returned
};

// Forks; the child ignores SIGXFSZ, sets its soft limit of `resource` (RLIMIT_FSIZE,
// RLIMIT_AS ...) to `limit`, runs `body` and sends back its text. The child never returns into
// the test program.
ChildResult RunWithLimit(int resource, rlim_t limit, const std::function<std::string()>& body);

// RunWithLimit of the file-size limit, in bytes: a write past it fails with EFBIG.
ChildResult RunWithFileSizeLimit(rlim_t fileSizeLimit, const std::function<std::string()>& body);

// The address space the calling process takes now (VmSize), in bytes; 0 when unknown.
rlim_t AddressSpaceInUse();
