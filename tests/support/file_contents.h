// A whole file's bytes, for tests that compare what was written.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

// "" when the file cannot be read.
inline std::string FileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
