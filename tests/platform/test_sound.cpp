// The sound layer: which files it plays, and a clean failure where it cannot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/sound.h"

namespace {

// U16 writes the low 16 bits of v as two bytes, low byte first, as RIFF stores its integers; for
// example 22050 (0x5622) becomes the bytes 0x22 then 0x56.
std::string U16(int v) {
    return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
// The low half is written before the high half, so the whole 32-bit value comes out little-endian.
std::string U32(uint32_t v) {
    return U16(int(v & 0xFFFF)) + U16(int(v >> 16));
}
// A chunk is its four-character id, its body length and then the body. An odd body gets one zero
// pad byte that the length does not count, so "abc" makes 4 + 4 + 3 + 1 = 12 bytes.
std::string Chunk(const std::string& id, const std::string& body) {
    std::string c = id + U32(uint32_t(body.size())) + body;
    if (body.size() & 1) c += '\0';
    return c;
}
// block is the number of bytes in one frame, and the byte rate written is rate * block. Stereo
// 16-bit gives 2 * 16 / 8 = 4. For 12 bits the division truncates: 1 * 12 / 8 = 1.
std::string Fmt(int tag, int channels, int rate, int bits) {
    const int block = channels * bits / 8;
    return Chunk("fmt ", U16(tag) + U16(channels) + U32(uint32_t(rate)) +
                             U32(uint32_t(rate * block)) + U16(block) + U16(bits));
}
std::string Riff(const std::string& chunks) {
    // The RIFF size counts the "WAVE" tag and the chunks, but not the eight bytes of "RIFF" and
    // the size itself.
    return "RIFF" + U32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

std::string WriteTemp(const std::string& bytes) {
    // n keeps counting across calls, so each case in a run gets a file of its own.
    static int n = 0;
    std::string path = testing::TempDir() + "kavera_sound_" + std::to_string(n++) + ".wav";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(Sound, ReadsPcmFilesAndRefusesOthers) {
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        size_t sampleBytes;
    };
    // Eight bytes hold four mono 16-bit frames or four stereo 8-bit frames.
    const std::string fourFrames(8, '\x01');
    // sampleBytes is the data length kept by ReadWave. In "part frame", stereo 16-bit frames are 4
    // bytes, so of 10 data bytes only 2 whole frames, 8 bytes, are kept. "chunk past the end" is a
    // fmt id whose declared length of 1000 runs past the end of the file.
    const Case cases[] = {
        {"mono 16-bit", Riff(Fmt(1, 1, 22050, 16) + Chunk("data", fourFrames)), true, 8},
        // An odd-sized chunk before the format is padded; the reader must skip the pad byte.
        {"odd chunk first",
         Riff(Chunk("LIST", "abc") + Fmt(1, 2, 8000, 8) + Chunk("data", fourFrames)), true, 8},
        // A part frame at the end is not played.
        {"part frame", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", std::string(10, '\0'))), true, 8},
        {"float samples", Riff(Fmt(3, 1, 22050, 32) + Chunk("data", fourFrames)), false, 0},
        {"12-bit", Riff(Fmt(1, 1, 22050, 12) + Chunk("data", fourFrames)), false, 0},
        {"data before format", Riff(Chunk("data", fourFrames) + Fmt(1, 1, 22050, 16)), false, 0},
        {"no data", Riff(Fmt(1, 1, 22050, 16)), false, 0},
        {"not RIFF", "MThd" + std::string(40, '\0'), false, 0},
        {"cut header", "RIFF\x10", false, 0},
        {"chunk past the end", Riff(Chunk("fmt ", "").substr(0, 4) + U32(1000)), false, 0},
    };
    for (const Case& c : cases) {
        std::string why;
        auto w = platform::ReadWave(WriteTemp(c.bytes), &why);
        EXPECT_EQ(w.has_value(), c.ok) << c.name << ": " << why;
        if (w && c.ok) {
            EXPECT_EQ(w->samples.size(), c.sampleBytes) << c.name;
        }
        if (!c.ok) {
            // Every refusal must fill why with a reason.
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
    EXPECT_FALSE(platform::ReadWave(testing::TempDir() + "no_such_sound.wav"));
}

TEST(Sound, ShippedChimeIsShortPcm) {
    auto w = platform::ReadWave(std::string(KAVERA_SOURCE_DIR) + "/runtime/images/Alarm.wav");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->channels, 1);
    EXPECT_EQ(w->bitsPerSample, 16);
    // samples counts bytes, so the size is halved for 16-bit mono frames and then divided by the
    // rate to give seconds.
    const double seconds = double(w->samples.size()) / 2 / w->sampleRate;
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 3.0);
}

TEST(Sound, NoDeviceOrNoFileIsACleanFailure) {
    const std::string chime = std::string(KAVERA_SOURCE_DIR) + "/runtime/images/Alarm.wav";
    const auto start = std::chrono::steady_clock::now();
    // The device name is one that does not exist. The time check at the end requires both failures
    // to come back within five seconds.
    EXPECT_FALSE(platform::PlayWave(chime, "kavera_no_such_device"));
    EXPECT_FALSE(platform::PlayWave(testing::TempDir() + "no_such_sound.wav"));
    EXPECT_FALSE(platform::SoundPlaying());
    platform::StopSound();  // nothing plays: harmless
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
