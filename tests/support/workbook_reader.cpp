/*
 * Reads and writes xlsx-style zip files for tests. ZipEntries loads every entry into memory, and
 * SheetCells parses the first worksheet with its styles and shared strings from those entries.
 * ChangedCells compares two SheetCells maps. PrefixSheetRow edits the sheet as text and writes all
 * entries back through WriteZip, which uses PaddedSource to stream a large padded entry without
 * building it. SofficeRows converts a workbook through a LibreOffice process and parses the CSV it
 * writes.
 */
#include "support/workbook_reader.h"

#include <zip.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "support/file_contents.h"

std::map<std::string, std::string> ZipEntries(const std::string& path) {
    std::map<std::string, std::string> out;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // A file that cannot be opened gives an empty map, the same as a zip with no entries.
    if (!zip) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t st;
        // Entries whose stat or open fails are skipped without a report.
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0) continue;
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!file) continue;
        std::string bytes(size_t(st.size), '\0');
        zip_fread(file, bytes.data(), st.size);
        zip_fclose(file);
        out[st.name] = bytes;
    }
    // The archive was opened read-only, so it is discarded rather than closed.
    zip_discard(zip);
    return out;
}

namespace {

// Undoes the workbook's _xHHHH_ escapes and UTF-8 (to the Latin-1 bytes the program uses).
std::string Decode(const std::string& utf8) {
    std::string latin;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // An escape needs seven bytes, _xHHHH_; for example _x000D_ becomes the byte 0x0D, and i
        // moves onto the closing underscore.
        if (c == '_' && i + 6 < utf8.size() && utf8[i + 1] == 'x' && utf8[i + 6] == '_' &&
            std::all_of(utf8.begin() + long(i) + 2, utf8.begin() + long(i) + 6,
                        [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); })) {
            latin += char(std::strtol(utf8.substr(i + 2, 4).c_str(), nullptr, 16));
            i += 6;
        } else if (c >= 0xC0 && i + 1 < utf8.size()) {
            latin += char(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            latin += char(c);
        }
    }
    return latin;
}

// Every t descendant is joined, so the rich-text runs of one string come back as a single text.
std::string AllText(const pugi::xml_node& node) {
    std::string out;
    for (const pugi::xpath_node& t : node.select_nodes(".//*[local-name()='t']"))
        out += t.node().text().get();
    return out;
}

}  // namespace

std::map<std::string, SheetCell> SheetCells(const std::string& path) {
    std::map<std::string, SheetCell> cells;
    const auto entries = ZipEntries(path);
    // A workbook without the first worksheet gives an empty map. Missing styles or shared strings
    // leave their documents empty, so the lookups below find nothing.
    if (!entries.count("xl/worksheets/sheet1.xml")) return cells;
    pugi::xml_document sheet, styles, shared;
    const std::string& sheetXml = entries.at("xl/worksheets/sheet1.xml");
    sheet.load_buffer(sheetXml.data(), sheetXml.size(),
                      pugi::parse_default | pugi::parse_ws_pcdata);
    if (entries.count("xl/styles.xml")) styles.load_string(entries.at("xl/styles.xml").c_str());
    if (entries.count("xl/sharedStrings.xml"))
        shared.load_string(entries.at("xl/sharedStrings.xml").c_str());
    // local-name() matches ignore namespace prefixes. The fonts and cell formats are kept in
    // document order, because style and font numbers are positions in these lists.
    const auto fonts = styles.select_nodes("//*[local-name()='fonts']/*[local-name()='font']");
    const auto xfs = styles.select_nodes("//*[local-name()='cellXfs']/*[local-name()='xf']");
    const auto strings = shared.select_nodes("//*[local-name()='si']");
    for (const pugi::xpath_node& x : sheet.select_nodes("//*[local-name()='c']")) {
        const pugi::xml_node c = x.node();
        SheetCell cell;
        // A cell without an s attribute gets style 0.
        cell.style = c.attribute("s").as_int();
        cell.hasFormula = bool(c.select_node("*[local-name()='f']"));
        const pugi::xml_node v = c.select_node("*[local-name()='v']").node();
        const pugi::xml_node is = c.select_node("*[local-name()='is']").node();
        cell.hasValue = v || is;
        if (is) cell.text = Decode(AllText(is));
        // With t="s", the value is an index into the shared strings; an index past their end
        // leaves the text "".
        if (v && std::string(c.attribute("t").value()) == "s") {
            const size_t index = v.text().as_uint();
            if (index < strings.size()) cell.text = Decode(AllText(strings[index].node()));
        } else if (v) {
            // Any other value is kept as written, for example a number "42".
            cell.text = v.text().get();
        }
        // A style number outside the formats, or a font number outside the fonts, leaves bold
        // false and colour "".
        if (size_t(cell.style) < xfs.size()) {
            const size_t fontId = xfs[cell.style].node().attribute("fontId").as_uint();
            if (fontId < fonts.size()) {
                const pugi::xml_node font = fonts[fontId].node();
                cell.bold = bool(font.select_node("*[local-name()='b']"));
                cell.colour =
                    font.select_node("*[local-name()='color']").node().attribute("rgb").value();
            }
        }
        // Cells are keyed by their r attribute; a repeated name keeps the last cell.
        cells[c.attribute("r").value()] = cell;
    }
    return cells;
}

bool HaveSoffice() {
    // Looks for the executable on the search path.
    return !QStandardPaths::findExecutable("soffice").isEmpty();
}

std::vector<std::vector<std::string>> SofficeRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    // The LibreOffice profile is placed inside the temporary directory, which is removed when the
    // function returns.
    QTemporaryDir dir;
    QProcess soffice;
    soffice.start("soffice", {"-env:UserInstallation=file://" + dir.path() + "/profile",
                              "--headless", "--convert-to", "csv", "--outdir", dir.path() + "/out",
                              QString::fromStdString(path)});
    // A process that fails to start or does not finish within 180 seconds gives no rows.
    if (!soffice.waitForFinished(180000)) return rows;
    // The output is named after the input's complete base name: book.xlsx becomes out/book.csv.
    const QString csv =
        dir.path() + "/out/" + QFileInfo(QString::fromStdString(path)).completeBaseName() + ".csv";
    const std::string text = FileContents(csv.toStdString());
    // CSV as LibreOffice writes it: quoted fields may hold commas, quotes and line breaks.
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote: "a""b" gives a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            // A quote opens quoting anywhere in a field, not only at its start.
            quoted = true;
        } else if (c == ',') {
            row.push_back(field), field.clear();
        } else if (c == '\n') {
            // A newline ends both the field and the row. A carriage return is dropped, so CRLF
            // rows parse the same as LF rows.
            row.push_back(field), field.clear();
            rows.push_back(row), row.clear();
            any = false;
        } else if (c != '\r') {
            field += c;
        }
    }
    // any records whether characters followed the last newline. A text without a final newline
    // still yields its last row, a final newline adds no empty row, and an empty file gives no
    // rows.
    if (any) row.push_back(field), rows.push_back(row);
    return rows;
}

namespace {

// The bytes of a padded entry: head, the blanks, tail, made as libzip reads them.
struct PaddedSource {
    // head holds the bytes before padding.at and tail holds the rest.
    std::string head, tail;
    uint64_t blanks = 0, position = 0;
    zip_error_t error{};

    // For example, a head of 10 bytes, 5 blanks and a tail of 3 bytes give 18.
    uint64_t Size() const { return head.size() + blanks + tail.size(); }

    // Each pass copies only up to the end of the current region, then moves on. With a head of 10
    // bytes and 5 blanks, position 8 and wanted 4 copy 2 head bytes and 2 spaces, which leaves the
    // position at 12.
    uint64_t Read(char* out, uint64_t wanted) {
        uint64_t done = 0;
        while (done < wanted && position < Size()) {
            const uint64_t afterBlanks = head.size() + blanks;
            uint64_t n;
            if (position < head.size()) {
                n = std::min<uint64_t>(wanted - done, head.size() - position);
                std::memcpy(out + done, head.data() + position, n);
            } else if (position < afterBlanks) {
                n = std::min(wanted - done, afterBlanks - position);
                std::memset(out + done, ' ', n);
            } else {
                n = std::min<uint64_t>(wanted - done, Size() - position);
                std::memcpy(out + done, tail.data() + (position - afterBlanks), n);
            }
            done += n;
            position += n;
        }
        return done;
    }

    // libzip calls this for each command, with the PaddedSource as state.
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        auto* s = static_cast<PaddedSource*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                // Opening rewinds, so the entry can be read again from its first byte.
                s->position = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return zip_int64_t(s->Read(static_cast<char*>(data), length));
            case ZIP_SOURCE_CLOSE:
                return 0;
            // Only the size is reported, so libzip knows the length without reading the data.
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = s->Size();
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&s->error, data, length);
            case ZIP_SOURCE_FREE:
                // The state is freed here. WriteZip therefore deletes it itself only when
                // zip_source_function failed.
                delete s;
                return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            // Commands not listed in SUPPORTS record ZIP_ER_OPNOTSUPP and fail.
            default:
                zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }
};

}  // namespace

bool WriteZip(const std::string& path, const std::map<std::string, std::string>& entries,
              const ZipPadding& padding) {
    int error = 0;
    // An existing file is truncated. Nothing is written before zip_close.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source;
        if (name == padding.entry) {
            auto* padded = new PaddedSource;
            // When padding.at is past the end, head takes the whole text and tail is empty, so the
            // blanks go at the end.
            padded->head = bytes.substr(0, padding.at);
            padded->tail = bytes.substr(std::min(padding.at, bytes.size()));
            padded->blanks = padding.blanks;
            zip_error_init(&padded->error);
            source = zip_source_function(zip, PaddedSource::Callback, padded);
            if (!source) delete padded;
        } else {
            source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        }
        const zip_int64_t index = source ? zip_file_add(zip, name.c_str(), source, 0) : -1;
        // Blanks compress well even at the fastest level.
        if (index >= 0 && name == padding.entry)
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
        // Any entry that cannot be added aborts the whole write: the archive is discarded instead
        // of closed.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    // Entries are compressed and written at zip_close, so its result decides success.
    return zip_close(zip) == 0;
}

// Reads all entries, edits the sheet XML as plain text, and rewrites the same file through
// WriteZip without padding.
bool PrefixSheetRow(const std::string& path, int row, const std::string& prefix) {
    auto entries = ZipEntries(path);
    const std::string sheet = "xl/worksheets/sheet1.xml";
    auto found = entries.find(sheet);
    if (found == entries.end()) return false;
    std::string& xml = found->second;
    // The closing quote is part of the pattern, so row 1 does not match r="12".
    const std::string open = "<row r=\"" + std::to_string(row) + "\"";
    const size_t start = xml.find(open);
    // A missing row gives npos as the start, so this search also gives npos and the check below
    // fails.
    const size_t end = xml.find("</row>", start);
    if (start == std::string::npos || end == std::string::npos) return false;
    std::string part = xml.substr(start, end - start);
    // Only bare <t> tags are prefixed, not <t> tags with attributes. The search resumes where the
    // prefix went, so each tag is prefixed once.
    for (size_t at = part.find("<t>"); at != std::string::npos; at = part.find("<t>", at + 3))
        part.insert(at + 3, prefix);
    xml.replace(start, end - start, part);
    return WriteZip(path, entries);
}

std::vector<std::string> ChangedCells(const std::string& before, const std::string& after) {
    const auto a = SheetCells(before), b = SheetCells(after);
    std::vector<std::string> changed;
    // Bold and colour are not compared; only the style number is.
    const auto same = [](const SheetCell& x, const SheetCell& y) {
        return x.text == y.text && x.style == y.style && x.hasValue == y.hasValue &&
               x.hasFormula == y.hasFormula;
    };
    // Names come out in a's string order, so A10 comes before A2, and then the cells only b has.
    for (const auto& [name, cell] : a) {
        auto other = b.find(name);
        if (other == b.end() || !same(cell, other->second)) changed.push_back(name);
    }
    for (const auto& [name, cell] : b)
        if (!a.count(name)) changed.push_back(name);
    return changed;
}

int CellRow(const std::string& name) {
    const size_t digits = name.find_first_of("0123456789");
    // Reads from the first digit: "N12" gives 12, and a name without digits gives 0.
    return digits == std::string::npos ? 0 : std::atoi(name.c_str() + digits);
}
