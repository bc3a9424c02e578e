/*
 * Reads a PCM RIFF/WAVE file into memory and plays it through ALSA on a background thread, one
 * sound at a time. ReadWave walks the file's chunks, checks the format chunk and keeps the whole
 * frames of the data chunk. PlayWave then hands the wave to the process-wide Player under a mutex.
 * Player::Play stops any earlier sound, opens and sets up the device, and starts a thread that
 * writes frames in short pieces until the end or until Stop sets the atomic stop flag and joins
 * it. The thread clears the playing flag after it closes the device.
 */
#include "platform/sound.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// Assembles four bytes as a little-endian value through unsigned char, so bytes above 0x7F do not
// sign-extend; bytes 10 00 00 00 give 16.
uint32_t Le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}
uint16_t Le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint16_t(u[0] | u[1] << 8);
}

// Stores the reason only when the caller passed a place for it, and in every case yields no wave.
std::optional<WaveData> Refuse(std::string* error, const char* why) {
    if (error) *error = why;
    return std::nullopt;
}

// ALSA prints its own complaints on stderr (no card, unknown device): the caller gets false.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// 8-bit WAVE samples are unsigned, and wider ones are signed little-endian; 24 bits are packed in
// three bytes. Any other width gives UNKNOWN, which ReadWave refuses, so Play never sees it.
snd_pcm_format_t FormatOf(int bits) {
    switch (bits) {
        case 8:
            return SND_PCM_FORMAT_U8;
        case 16:
            return SND_PCM_FORMAT_S16_LE;
        case 24:
            return SND_PCM_FORMAT_S24_3LE;
        case 32:
            return SND_PCM_FORMAT_S32_LE;
        default:
            return SND_PCM_FORMAT_UNKNOWN;
    }
}

// One sound at a time; the player thread owns the device while it plays.
class Player {
public:
    ~Player() { Stop(); }

    bool Play(const WaveData& wave, const std::string& device) {
        // Joining the earlier thread first means at most one thread holds a device, and thread_ is
        // never reassigned while it is still joinable.
        Stop();
        // The silent handler is installed once per process, before the first open can print
        // anything.
        std::call_once(quiet_, [] { snd_lib_error_set_handler(QuietAlsa); });
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
        // Half a second of latency: the device may resample, and a chime needs no precision.
        if (snd_pcm_set_params(pcm, FormatOf(wave.bitsPerSample), SND_PCM_ACCESS_RW_INTERLEAVED,
                               unsigned(wave.channels), unsigned(wave.sampleRate), 1, 500000) < 0) {
            snd_pcm_close(pcm);
            return false;
        }
        // stop_ is cleared only after the old thread was joined, so that thread cannot miss its
        // stop. playing_ is set before the new thread starts, so SoundPlaying answers true at
        // once.
        stop_ = false;
        playing_ = true;
        // The lambda keeps its own copy of the wave, which Run reads by reference for the whole
        // life of the thread; from here on the thread owns pcm and closes it.
        thread_ = std::thread([this, pcm, wave] { Run(pcm, wave); });
        return true;
    }

    // With no thread running, this only resets the flags. Otherwise it waits until Run has dropped
    // the queued frames and closed the device.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        playing_ = false;
    }

    bool Playing() const { return playing_; }

private:
    void Run(snd_pcm_t* pcm, const WaveData& wave) {
        // Two channels of 16 bits give 4 bytes per frame. ReadWave ensures this is nonzero and
        // that samples hold whole frames.
        const size_t frameBytes = size_t(wave.channels) * size_t(wave.bitsPerSample / 8);
        const size_t frames = wave.samples.size() / frameBytes;
        size_t done = 0;
        // Written in pieces of at most 50 ms so a stop is heard at once.
        const size_t piece = std::max<size_t>(1, size_t(wave.sampleRate) / 20);
        // At 44100 Hz a piece is 2205 frames, and stop_ is checked between pieces.
        while (done < frames && !stop_) {
            const size_t n = std::min(piece, frames - done);
            snd_pcm_sframes_t w =
                snd_pcm_writei(pcm, wave.samples.data() + done * frameBytes, snd_pcm_uframes_t(n));
            // After a successful recovery from an underrun or suspend, w is 0, so the same piece
            // is written again.
            if (w < 0) w = snd_pcm_recover(pcm, int(w), 1);
            // An unrecoverable error ends the loop early; the device is still drained and closed
            // below.
            if (w < 0) break;
            done += size_t(w);
        }
        // A stop discards the frames still queued; a natural end waits until they have been heard.
        if (stop_)
            snd_pcm_drop(pcm);
        else
            snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
        // This is cleared after the close, so SoundPlaying turns false only once the device is
        // released.
        playing_ = false;
    }

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> playing_{false};
    std::once_flag quiet_;
};

// This static is made on first use; at exit its destructor stops any sound still playing.
Player& ThePlayer() {
    static Player player;
    return player;
}

// Serialises Play and Stop across callers. Playing reads only an atomic and takes no lock.
std::mutex g_playerMutex;

}  // namespace

// The walk starts at offset 12, after the RIFF header. Each chunk is a four-byte id, a 32-bit size
// and a body. The format chunk must precede the data chunk, and the first data chunk ends the
// walk.
std::optional<WaveData> ReadWave(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refuse(error, "cannot open the file");
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0)
        return Refuse(error, "not a RIFF/WAVE file");
    WaveData w;
    bool haveFormat = false;
    size_t at = 12;
    // A trailing fragment shorter than a chunk header ends the walk.
    while (at + 8 <= file.size()) {
        const std::string id = file.substr(at, 4);
        const size_t size = Le32(file.data() + at + 4);
        const size_t body = at + 8;
        // Comparing against the remaining length avoids overflow from a huge declared size.
        if (size > file.size() - body) {
            // A data chunk cut short (a file still being written) plays what it holds.
            if (id != "data") return Refuse(error, "damaged chunk");
        }
        const size_t avail = std::min(size, file.size() - body);
        if (id == "fmt ") {
            if (avail < 16) return Refuse(error, "short format chunk");
            // Offsets within the fmt body: tag at 0, channels at 2, rate at 4, bits at 14; an
            // extensible format's sub-format begins at 24.
            const uint16_t tag = Le16(file.data() + body);
            w.channels = Le16(file.data() + body + 2);
            w.sampleRate = int(Le32(file.data() + body + 4));
            w.bitsPerSample = Le16(file.data() + body + 14);
            // 0xFFFE (extensible) carries plain PCM too, in its sub-format.
            bool pcm = tag == 1;
            if (tag == 0xFFFE && avail >= 26) pcm = Le16(file.data() + body + 24) == 1;
            if (!pcm) return Refuse(error, "not PCM");
            if (w.channels < 1 || w.channels > 8 || w.sampleRate < 1000 || w.sampleRate > 384000 ||
                FormatOf(w.bitsPerSample) == SND_PCM_FORMAT_UNKNOWN)
                return Refuse(error, "unsupported PCM layout");
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return Refuse(error, "data before format");
            const size_t frameBytes = size_t(w.channels) * size_t(w.bitsPerSample / 8);
            // A trailing partial frame is dropped: 1001 bytes of 16-bit stereo keep 1000.
            w.samples = file.substr(body, avail - avail % frameBytes);
            return w;
        }
        // A 7-byte chunk at offset 12 puts the next chunk at 12 + 8 + 7 + 1 = 28.
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return Refuse(error, haveFormat ? "no data chunk" : "no format chunk");
}

bool PlayWave(const std::string& path, const std::string& device) {
    // The file is read outside the lock, so a slow read does not hold up StopSound.
    auto wave = ReadWave(path);
    if (!wave) return false;
    std::lock_guard<std::mutex> lock(g_playerMutex);
    return ThePlayer().Play(*wave, device);
}

void StopSound() {
    std::lock_guard<std::mutex> lock(g_playerMutex);
    ThePlayer().Stop();
}

bool SoundPlaying() {
    return ThePlayer().Playing();
}

}  // namespace platform
