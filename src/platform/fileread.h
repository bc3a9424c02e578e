// Reading a whole file that the user named, without ever waiting on it or running out of memory.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Reads the whole of a regular file of at most `maxBytes` bytes into `bytes`. A FIFO, a device or
// a folder is refused without waiting for it (the open does not block), and so is a larger file:
// every reader names the bound that fits what it reads, so a huge file is never allocated.
// On failure `bytes` is left alone and `error` holds the text to show: the system's text
// (strerror) when the file cannot be opened or read.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes,
                     std::string& error);

// Opens a regular file for reading, without ever waiting on what the name holds: a FIFO, a
// device or a folder is refused as ReadRegularFile refuses it. The descriptor (the caller closes
// it), or -1 with the text to show in `error`; `size`, when given, receives the file's size.
int OpenRegularFile(const std::string& path, std::string& error,
                    unsigned long long* size = nullptr);

}  // namespace platform
