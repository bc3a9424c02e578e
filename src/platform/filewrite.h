// Replacing a file's whole contents without ever leaving half of it behind.
#pragma once

#include <string>

namespace platform {

// Writes `bytes` to a new file beside `path` (same folder), makes it durable and renames it over
// `path`. Every write, the sync and the close are checked, so a full disk or a file-size limit is
// reported and the old file stays whole. `path` is the file name's own bytes. On failure `error`
// holds the system's text for the failing step (strerror), and the temporary file is gone.
bool ReplaceFileContents(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace platform
