// Small Intel HEX modules for tests and benchmarks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// An Intel HEX module of `records` data records of 16 bytes (the first carrying the module-kind
// tag) and the end-of-file record.
inline std::string HexModule(const std::string& tag, int records, int seed = 0) {
    std::string text;
    auto record = [&text](int address, int type, const std::vector<int>& data) {
        char buf[16];
        int sum = int(data.size()) + (address >> 8) + (address & 0xFF) + type;
        std::snprintf(buf, sizeof buf, ":%02X%04X%02X", int(data.size()), address & 0xFFFF, type);
        std::string r = buf;
        for (int b : data) {
            std::snprintf(buf, sizeof buf, "%02X", b & 0xFF);
            r += buf;
            sum += b & 0xFF;
        }
        std::snprintf(buf, sizeof buf, "%02X", (-sum) & 0xFF);
        text += r + buf + "\r\n";
    };
    for (int i = 0; i < records; ++i) {
        std::vector<int> data;
        for (int k = 0; k < 16; ++k)
            data.push_back(i == 0 && k < 8 ? int(tag[size_t(k)]) : (i * 7 + k * 13 + seed) & 0xFF);
        record(i * 16, 0, data);
    }
    record(0, 1, {});
    return text;
}
