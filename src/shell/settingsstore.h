// The stored settings: images/default.dat (read only) and images/settings.txt (written by the
// settings window). The settings window's controls hold the live values; these files only seed
// them at start-up and keep them between runs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class TFormKVR;

namespace settingsstore {

enum class Section { General, Serial, Ethernet };

struct Entry {
    std::string key;
    std::string value;
    Section section;
};

// A check-box value: "TRUE" or "FALSE" in any case; anything else gives no answer.
std::optional<bool> CheckValue(const std::string& value);
// The queue drop-down item for a stored count: "3", "2", "1" are items 1 to 3, all else item 0
// ("4").
int QueueItem(const std::string& value);
// The text of settings.txt: its heading, then each section's heading and entries, every line
// ended by CR LF.
std::string FileText(const std::vector<Entry>& entries);

// True when `value` stored under `key` is read back exactly as it is (an empty value reads as a
// missing key, which keeps the default).
bool ReadsBack(const std::string& key, const std::string& value);

// The largest settings file read: many times what the settings window writes (every field at its
// longest is under 1 MiB) and any hand-made default.dat; a larger file is refused, not allocated.
constexpr size_t MaxFileBytes = size_t(4) << 20;

// Reads a whole regular file of at most MaxFileBytes; false when it cannot be read, is larger or
// is not a regular file (a FIFO, a device, a folder), with the reason in `error`.
bool ReadFile(const std::string& path, std::string& bytes, std::string& error);
// Writes through a temporary file in the same folder renamed over the old one, so a failed write
// leaves the old file whole; `error` receives the text to show.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace settingsstore

// The settings-file entries of the settings window's controls, in file order.
std::vector<settingsstore::Entry> CurrentSettings();
// Copies the values of the two flattened files into the controls (main window creation).
void ApplySettings(TFormKVR& mainWindow);
// Writes images/settings.txt from the controls; on failure `error` holds the text to show. A value
// the file could not give back (or that the file's Latin-1 cannot hold) is refused, naming its
// field, and nothing is written.
bool SaveSettings(std::string& error);
