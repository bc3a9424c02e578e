#include "locations/displaytypes.h"

#include <cctype>

namespace displaytypes {

const std::array<ModuleRow, ModuleCount> ModuleRows = {{
    {"410fw", "Firmware:", "Open 410 FirmWare File", "410 FirmWare|*.hex"},
    {"410cfg", "Config:", "Open 410 Configuration File", "410 Config|*.hex"},
    {"410msg", "Message:", "Open 410 Default Message File", "410 Default Message|*.hex"},
    {"410loader", "Loader:", "Open 410 Loader File", "410 Loader|*.hex"},
    {"410f1", "Font 1:", "Open 410 Font File", "410 Font|*.hex"},
    {"410f2", "Font 2:", "Open 410 Font File", "410 Font|*.hex"},
    {"410f3", "Font 3:", "Open 410 Font File", "410 Font|*.hex"},
    {"630fw", "Firmware:", "Open 630 FirmWare File", "630 FirmWare|*.hex"},
    {"630cfg", "Config:", "Open 630 Configuration File", "630 Config|*.hex"},
    {"630msg", "Message:", "Open 630 Default Message File", "630 Default Message|*.hex"},
    {"630loader", "Loader:", "Open 630 Loader File", "630 Loader|*.hex"},
    {"630f1", "Font 1:", "Open 630 Font File", "630 Font|*.hex"},
    {"630f2", "Font 2:", "Open 630 Font File", "630 Font|*.hex"},
    {"630f3", "Font 3:", "Open 630 Font File", "630 Font|*.hex"},
    {"630f4", "Font 4:", "Open 630 Font File", "630 Font|*.hex"},
}};

std::string BareFileName(const std::string& path) {
    const auto cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::optional<int> ParsePixelSize(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    if (begin == end) return std::nullopt;
    long value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > MaxTypedPixels) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return int(value);
}

std::string SizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string TypeCaption(const AvailableDisplayType& type) {
    return SizeText(type.Width, type.Height) + " " + type.Name;
}

int PageAfterDelete(int deleted, int remaining) {
    if (remaining <= 0) return -1;
    if (deleted <= 0) return 0;
    return deleted - 1 < remaining ? deleted - 1 : remaining - 1;
}

void ClearRecord(AvailableDisplayType& type) {
    type = AvailableDisplayType{};
}

}  // namespace displaytypes
