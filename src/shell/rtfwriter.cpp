#include "shell/rtfwriter.h"

#include <cstdint>
#include <cstdio>
#include <map>

#include "platform/filewrite.h"
#include "platform/text.h"

namespace rtf {

std::string Escape(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    // The characters as the log window shows them: a path's UTF-8 is one character, any other
    // byte its Latin-1 character.
    const std::vector<char32_t> chars = ShownChars(text);
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c == '\t') {
            out += "\\tab ";
        } else if (c == '\r' || c == '\n') {
            // A line break inside a line starts a new paragraph, as the window shows it.
            if (c == '\r' && i + 1 < chars.size() && chars[i + 1] == '\n') ++i;
            out += "\\par\n";
        } else if (c < 32 || (c > 126 && c < 256)) {
            out += "\\'";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else if (c > 255) {
            // Unicode as signed 16-bit units (a pair beyond the first plane), each followed by
            // the one fallback character that \uc1 announces, written as a code-page byte so
            // that no reader takes the text after it for part of the fallback.
            const QString units = QString::fromUcs4(&c, 1);
            for (const QChar unit : units)
                out += "\\u" + std::to_string(int16_t(unit.unicode())) + "\\'3f";
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string Document(const std::vector<LogLine>& lines) {
    // Colour indices in order of first use; index 0 is the reader's default colour.
    std::map<uint32_t, int> index;
    std::vector<uint32_t> colours;
    for (const LogLine& line : lines) {
        const uint32_t rgb = line.rgb & 0xffffff;
        if (index.emplace(rgb, int(colours.size()) + 1).second) colours.push_back(rgb);
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\n";
    out += "{\\colortbl ;";
    for (uint32_t rgb : colours) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "\\red%u\\green%u\\blue%u;", (rgb >> 16) & 255,
                      (rgb >> 8) & 255, rgb & 255);
        out += buf;
    }
    out += "}\n\\viewkind4\\uc1\\pard\\f0\\fs20\n";
    for (const LogLine& line : lines) {
        out += "\\cf" + std::to_string(index[line.rgb & 0xffffff]) + " ";
        out += Escape(line.text);
        out += "\\par\n";
    }
    out += "}\n";
    return out;
}

std::string WriteNewFile(const std::string& path, const std::vector<LogLine>& lines,
                         std::string& error) {
    return platform::WriteNewFile(path, Document(lines), error);
}

}  // namespace rtf
