#include "platform/filewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

namespace {

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The mode a new file gets: that of the file it replaces, else what the umask allows.
mode_t ModeFor(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Gives up on a file being written: closes it (unless fd is -1), removes it, and keeps the text
// of the error that stopped it.
void Abandon(int fd, const char* name, std::string& error) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(name);
    error = std::strerror(err);
}

// "<stem>-<n><ext>": the extension is what follows the last dot of the file name.
std::string Numbered(const std::string& path, int n) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const size_t at =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, at) + "-" + std::to_string(n) + path.substr(at);
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& bytes, std::string& error) {
    // A short name of its own beside the target, made exclusively: it fits wherever the target's
    // name does, however long that is.
    const std::string name = Folder(path) + "/.kavera-XXXXXX";
    std::vector<char> temp(name.begin(), name.end());
    temp.push_back('\0');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const auto fail = [&](bool open) {
        Abandon(open ? fd : -1, temp.data(), error);
        return false;
    };
    if (::fchmod(fd, ModeFor(path)) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0)
        return fail(true);
    if (::close(fd) != 0) return fail(false);
    if (::rename(temp.data(), path.c_str()) != 0) return fail(false);
    // The rename itself must survive a crash too.
    const int dir = ::open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::string WriteNewFile(const std::string& path, const std::string& bytes, std::string& error) {
    constexpr int MaxNumber = 9999;
    std::string name = path;
    int fd = -1;
    for (int n = 2;; ++n) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || n > MaxNumber) break;
        name = Numbered(path, n);
    }
    if (fd < 0) {
        error = std::strerror(errno);
        return {};
    }
    const auto fail = [&](bool open) {
        Abandon(open ? fd : -1, name.c_str(), error);
        return std::string();
    };
    if (!WriteAll(fd, bytes)) return fail(true);
    if (::close(fd) != 0) return fail(false);
    return name;
}

}  // namespace platform
