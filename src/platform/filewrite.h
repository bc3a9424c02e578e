// Replacing a file's whole contents without ever leaving half of it behind, and writing a file
// that must not replace another.
#pragma once

#include <string>

namespace platform {

// Writes `bytes` to a new file beside `path` (same folder, a short hidden name of its own made
// exclusively), makes it durable and renames it over `path`. Every write, the sync and the close
// are checked, so a full disk or a file-size limit is reported and the old file stays whole. `path`
// is the file name's own bytes. On failure `error` holds the system's text for the failing step
// (strerror), and the temporary file is gone.
bool ReplaceFileContents(const std::string& path, const std::string& bytes, std::string& error);

// Writes `bytes` to a file made new for them, never replacing one: `path` when that name is free,
// else the first free of "<stem>-2<ext>", "<stem>-3<ext>" ... (the extension kept). Each name is
// created exclusively, so two processes writing at once never take the same one. Answers the
// name written, or "" with the system's text in `error` (and no file left behind).
std::string WriteNewFile(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace platform
