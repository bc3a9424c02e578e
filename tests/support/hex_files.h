// Small Intel HEX files for upload tests and benchmarks.
#pragma once

#include <cstdio>
#include <string>

// `records` data records of 16 bytes (each byte seeded by `seed`) with correct checksums, then
// the end-of-file record; lines end with CR LF.
inline std::string HexFile(int records, int seed) {
    std::string text;
    for (int r = 0; r < records; ++r) {
        int address = (r * 16) & 0xFFFF;
        unsigned sum = 16 + unsigned(address >> 8) + unsigned(address & 0xFF);
        char piece[16];
        std::snprintf(piece, sizeof piece, ":10%04X00", address);
        std::string record = piece;
        for (int b = 0; b < 16; ++b) {
            int value = (seed * 31 + r * 7 + b) & 0xFF;
            sum += unsigned(value);
            std::snprintf(piece, sizeof piece, "%02X", value);
            record += piece;
        }
        std::snprintf(piece, sizeof piece, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        text += record + piece + "\r\n";
    }
    return text + ":00000001FF\r\n";
}
