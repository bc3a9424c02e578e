// Writes the completion sound Kavera ships, images/Alarm.wav: a two-note chime, 16-bit mono PCM
// at 22,050 Hz. Run it again after a change and commit the file it writes:
//   g++ -std=c++20 make_chime.cpp -o /tmp/make_chime && /tmp/make_chime runtime/images/Alarm.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Rate = 22050;
constexpr double Pi = 3.14159265358979323846;

void Put16(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, uint16_t(v & 0xFFFF));
    Put16(out, uint16_t(v >> 16));
}

// A struck bell-like note: a fundamental with two softer partials, a 5 ms attack and an
// exponential decay.
void AddNote(std::vector<double>& mix, double startS, double freq, double lengthS) {
    const int first = int(startS * Rate);
    const int n = int(lengthS * Rate);
    for (int i = 0; i < n && first + i < int(mix.size()); ++i) {
        const double t = double(i) / Rate;
        const double attack = std::min(1.0, t / 0.005);
        const double decay = std::exp(-t * 4.0);
        const double v = std::sin(2 * Pi * freq * t) + 0.35 * std::sin(2 * Pi * 2 * freq * t) +
                         0.12 * std::sin(2 * Pi * 3.01 * freq * t);
        mix[size_t(first + i)] += 0.4 * attack * decay * v;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_chime OUT.wav\n");
        return 2;
    }
    std::vector<double> mix(size_t(Rate * 1.4), 0.0);
    AddNote(mix, 0.00, 659.25, 1.0);  // E5
    AddNote(mix, 0.30, 523.25, 1.1);  // C5
    std::string data;
    for (size_t i = 0; i < mix.size(); ++i) {
        // A short fade at the very end so the sound stops without a click.
        const double tail = std::min(1.0, double(mix.size() - i) / (0.02 * Rate));
        const double v = std::max(-1.0, std::min(1.0, mix[i] * tail));
        Put16(data, uint16_t(int16_t(std::lround(v * 32000))));
    }
    std::string file = "RIFF";
    Put32(file, uint32_t(36 + data.size()));
    file += "WAVEfmt ";
    Put32(file, 16);
    Put16(file, 1);  // PCM
    Put16(file, 1);  // mono
    Put32(file, Rate);
    Put32(file, Rate * 2);
    Put16(file, 2);
    Put16(file, 16);
    file += "data";
    Put32(file, uint32_t(data.size()));
    file += data;
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::fclose(f);
    return 0;
}
