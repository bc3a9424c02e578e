#include "sim/sim_state.h"

#include <cctype>

namespace sim {

namespace {

// The characters between the three-letter command and its "]", when they are all digits and
// there are count of them.
bool Digits(const std::string& body, const char* command, size_t count, std::string& out) {
    if (body.rfind(command, 0) != 0 || body.size() != 3 + count + 1 || body.back() != ']')
        return false;
    out = body.substr(3, count);
    for (char c : out)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

bool ApplySetCommand(SimDisplay& display, const std::string& body) {
    std::string d;
    if (Digits(body, "!st", 6, d)) {
        display.time = d;
        return true;
    }
    if (Digits(body, "!sd", 7, d)) {
        // Sent as w MM DD YY; the date reply reads w DD MM YY.
        display.date = d.substr(0, 1) + d.substr(3, 2) + d.substr(1, 2) + d.substr(5, 2);
        return true;
    }
    if (Digits(body, "!sb", 3, d)) {
        display.brightness = std::stoi(d);
        return true;
    }
    return false;
}

}  // namespace sim
