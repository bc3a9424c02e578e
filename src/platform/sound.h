// Sound through ALSA: a PCM .wav file played in the background on the default device. A machine
// without a sound device, or a file that is not plain PCM, is a clean failure (false), never a
// crash or a hang.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The playable content of a .wav file.
struct WaveData {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;  // 8 (unsigned), 16, 24 or 32 (signed, little-endian)
    std::string samples;    // the data chunk, whole frames only
};

// Reads a RIFF/WAVE file with an uncompressed PCM format chunk. Nothing, with the reason in
// error, for a missing file, another format or a damaged file.
std::optional<WaveData> ReadWave(const std::string& path, std::string* error = nullptr);

// Starts playing the file on the device and returns at once; a sound still playing is stopped
// first. False when the file cannot be read or the device cannot be opened or set up for it.
bool PlayWave(const std::string& path, const std::string& device = "default");

// Stops the sound that plays, if any, and waits until the device is released.
void StopSound();

// True while a sound plays.
bool SoundPlaying();

}  // namespace platform
