/*
 * Whole-file reads go through a non-blocking open and an fstat check that refuses anything but a
 * regular file. The file is then read in 64 KiB chunks. The maxBytes bound is checked twice:
 * against the size measured at open, and again as each chunk arrives, because the file can grow
 * while it is being read.
 */
#include "platform/fileread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

int OpenRegularFile(const std::string& path, std::string& error, unsigned long long* size) {
    // Not blocking: a FIFO under the name must be refused, not waited on. Reads of a regular
    // file are not affected by the flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    // fstat on the open descriptor, not the path, so the file checked is the one read.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "Not a regular file (a folder, a pipe or a device)";
        ::close(fd);
        return -1;
    }
    // The size at open time; the file may change afterwards.
    if (size) *size = static_cast<unsigned long long>(st.st_size);
    return fd;
}

bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes,
                     std::string& error) {
    unsigned long long size = 0;
    const int fd = OpenRegularFile(path, error, &size);
    if (fd < 0) return false;
    // One text for both refusals: the measured size, and growth during the read.
    const std::string tooLarge = "Larger than " + std::to_string(maxBytes) + " bytes";
    if (size > maxBytes) {
        error = tooLarge;
        ::close(fd);
        return false;
    }
    std::string text;
    // The reservation is bounded by maxBytes, because the size was checked just above.
    text.reserve(static_cast<size_t>(size));
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried, not treated as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        // The file may have grown since it was measured.
        if (static_cast<size_t>(n) > maxBytes - text.size()) {
            // text.size() never exceeds maxBytes, so the subtraction cannot wrap: with maxBytes
            // 100, text 90 and n 20, 20 > 10 is refused.
            error = tooLarge;
            ok = false;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // On failure any partial text is dropped and the caller's bytes stay as they were.
    if (ok) bytes = std::move(text);
    return ok;
}

}  // namespace platform
