/*
 * Fills the first worksheet of a spreadsheet template (a zip package of XML parts) and saves it
 * under a new name. Open reads the package relationships, content types, workbook, workbook
 * relationships, first sheet and, if present, styles into pugixml documents, then closes the zip.
 * SetCell and SetCellFont edit those in-memory documents and do nothing until Open has succeeded.
 * SaveAs first updates the declared range and formula state. It then copies the template file,
 * replaces only the changed parts in the copy and renames the copy over the target. Every element
 * it creates takes the prefix of the document root, and every lookup ignores prefixes.
 */
#include "platform/workbook.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <pugixml.hpp>
#include <sstream>
#include <tuple>
#include <vector>

namespace platform {

namespace {

// These bounds also seed WidenDimension's minimums; column 16384 is named XFD.
constexpr int MaxRow = 1048576;  // the sheet's limits
constexpr int MaxColumn = 16384;

// Parts are named in the package with a leading "/" in the content types, without it in the zip.
std::string FolderOf(const std::string& part) {
    // "xl/workbook.xml" gives "xl/", and a name without a slash gives the package root "".
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string RelsOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return FolderOf(part) + "_rels/" + file + ".rels";
}

// A relationship's target, relative to the folder of the part that holds it, as a zip name.
std::string ResolveTarget(const std::string& sourcePart, const std::string& target) {
    // From source "xl/workbook.xml", "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml" and
    // "../docProps/app.xml" gives "docProps/app.xml". A ".." at the root is dropped, so the result
    // never climbs above the package.
    std::string joined = target.starts_with('/') ? target.substr(1) : FolderOf(sourcePart) + target;
    std::vector<std::string> pieces;
    std::stringstream in(joined);
    for (std::string piece; std::getline(in, piece, '/');) {
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            if (!pieces.empty()) pieces.pop_back();
        } else {
            pieces.push_back(piece);
        }
    }
    std::string out;
    for (const std::string& piece : pieces) out += (out.empty() ? "" : "/") + piece;
    return out;
}

// Names are compared without their namespace prefix: writers differ in the prefixes they use.
const char* Local(const char* name) {
    // The last colon is used: "x:row" gives "row".
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

// "x:worksheet" gives "x:"; new elements take it so they stay in the document's namespace.
std::string PrefixOf(const pugi::xml_node& node) {
    const std::string name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon + 1);
}

// When nothing matches, this returns pugixml's null node, on which further lookups also give null,
// so calls such as Child(Child(...)) need no checks in between.
pugi::xml_node Child(const pugi::xml_node& parent, const char* local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::strcmp(Local(n.name()), local) == 0) return n;
    return {};
}

std::vector<pugi::xml_node> Children(const pugi::xml_node& parent, const char* local) {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && std::strcmp(Local(n.name()), local) == 0)
            out.push_back(n);
    return out;
}

// The relationship of a .rels document whose type ends in `kind` ("/officeDocument").
pugi::xml_node RelationshipOfKind(const pugi::xml_document& rels, const std::string& kind) {
    // The first match wins, by suffix of Type, whatever namespace URI precedes it.
    for (pugi::xml_node r : Children(rels.document_element(), "Relationship"))
        if (std::string(r.attribute("Type").value()).ends_with(kind)) return r;
    return {};
}

// "C7" -> column 3 (0 when the reference has no column letters).
int ColumnOfRef(const char* ref) {
    // Letters count in bijective base 26: "AB12" gives 1 * 26 + 2 = 28. Lowercase letters are not
    // read, so "ab12" gives 0.
    int column = 0;
    for (; *ref >= 'A' && *ref <= 'Z'; ++ref) column = column * 26 + (*ref - 'A' + 1);
    return column;
}

// "C7" -> row 7 (0 when none).
int RowOfRef(const char* ref) {
    while (*ref >= 'A' && *ref <= 'Z') ++ref;
    // atoi stops at the first non-digit; "C" alone gives 0, which callers skip as invalid.
    return std::atoi(ref);
}

// Cell text in the workbook's form: Latin-1 bytes to UTF-8; control characters XML cannot carry
// (a carriage return among them) written as _xHHHH_, and an underscore that would read as such an
// escape escaped itself.
std::string SheetText(const std::string& text) {
    // A carriage return (0x0D) becomes "_x000D_"; hex4 always writes four digits.
    const auto hex4 = [](unsigned value) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", value);
        return std::string(buf);
    };
    const auto control = [](unsigned char c) { return c < 0x20 && c != '\t' && c != '\n'; };
    // "_xHHHH" reads as an escape when an underscore follows in the sheet: one of the text's own,
    // or the first of the next character's escape.
    const auto looksEscaped = [&](size_t i) {
        // An escape needs a character at i + 6. Text ending in "_x0041" is left alone, since
        // nothing follows it in the cell.
        if (i + 6 >= text.size() || text[i + 1] != 'x') return false;
        const unsigned char next = static_cast<unsigned char>(text[i + 6]);
        // A following control character will itself start with an underscore once escaped, which
        // would complete the escape.
        if (next != '_' && !control(next)) return false;
        for (size_t k = i + 2; k < i + 6; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
        return true;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Text "_x0041_" becomes "_x005F_x0041_", which the spreadsheet reads back as the
        // original. Bytes from 0x80 are Latin-1: 0xE9 becomes C3 A9.
        if (control(c) || (c == '_' && looksEscaped(i))) {
            out += "_x" + hex4(c) + "_";
        } else if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The parts are written without indentation, so the whitespace inside cells is not disturbed.
std::string Serialize(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

// Missing and Damaged are told apart because Open reports them differently.
enum class PartRead { Read, Missing, Damaged };

// Reads a part whole, in pieces, never holding more than Workbook::MaxPartBytes: the sizes in the
// zip directory are the file's word, not a measure to allocate by. A part larger than the bound,
// unreadable, or not of its declared size is damaged, and `why` says how.
PartRead ReadEntry(zip_t* zip, const std::string& name, std::string& out, std::string& why) {
    // The bound is reported in MB by shifting out 20 bits.
    constexpr size_t Bound = Workbook::MaxPartBytes;
    const std::string tooLarge =
        "the part " + name + " is larger than " + std::to_string(Bound >> 20) + " MB";
    zip_stat_t st;
    if (zip_stat(zip, name.c_str(), 0, &st) != 0) return PartRead::Missing;
    // The directory may not record a size; then only the running total below limits the read.
    const bool sized = st.valid & ZIP_STAT_SIZE;
    if (sized && st.size > Bound) {
        why = tooLarge + " (its directory gives " + std::to_string(st.size) + " bytes)";
        return PartRead::Damaged;
    }
    zip_file_t* file = zip_fopen(zip, name.c_str(), 0);
    if (!file) {
        why = "the part " + name + " cannot be read (" + zip_strerror(zip) + ")";
        return PartRead::Damaged;
    }
    out.clear();
    // This cannot allocate beyond Bound, since a larger recorded size was refused above.
    if (sized) out.reserve(size_t(st.size));
    char piece[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(file, piece, sizeof piece);
        if (got < 0) {
            why = "the part " + name + " cannot be read (" + zip_file_strerror(file) + ")";
            break;
        }
        // A short or long read is caught here, after the whole part has been read.
        if (got == 0) {
            if (sized && out.size() != st.size)
                why = "the part " + name + " holds " + std::to_string(out.size()) +
                      " bytes, not the " + std::to_string(st.size) + " its directory gives";
            break;
        }
        // This holds even when the directory lied or gave no size.
        if (out.size() + size_t(got) > Bound) {
            why = tooLarge;
            break;
        }
        out.append(piece, size_t(got));
    }
    zip_fclose(file);
    // The result rests on why being empty on entry; Load clears it before every call.
    return why.empty() ? PartRead::Read : PartRead::Damaged;
}

// Whitespace-only text is kept: a cell may hold a lone blank.
constexpr unsigned ParseFlags = pugi::parse_full | pugi::parse_ws_pcdata;

}  // namespace

// The loop works in bijective base 26: column 28 gives 'B', then 1 gives 'A', so (12, 28) is
// "AB12". Column 0 adds no letters.
std::string CellName(int row, int column) {
    std::string letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

// The parsed documents stay alive from Open to SaveAs; the part names are zip entry names without
// a leading slash.
struct Workbook::Impl {
    std::string templatePath;
    bool open = false;

    std::string workbookPart, workbookRelsPart, sheetPart, stylesPart, calcChainPart;
    pugi::xml_document workbook, workbookRels, sheet, styles, contentTypes;
    bool haveStyles = false, stylesChanged = false;
    // This cache makes repeated requests for the same font reuse one cellXfs entry instead of
    // adding a new one each time.
    std::map<std::tuple<int, uint32_t, bool>, int> fontStyles;  // (base style, colour, bold) -> xf

    // Set when a part was found damaged: the template is then reported as such.
    bool damaged = false;

    // A missing part leaves damaged unset, so Open calls the file "not a workbook". Both an
    // unreadable part and one that fails to parse fail the load, but only the unreadable part sets
    // damaged.
    bool Load(zip_t* zip, const std::string& part, pugi::xml_document& doc, std::string& why) {
        std::string bytes;
        why.clear();
        switch (ReadEntry(zip, part, bytes, why)) {
            case PartRead::Read:
                break;
            case PartRead::Missing:
                why = "the part " + part + " is missing";
                return false;
            case PartRead::Damaged:
                damaged = true;
                return false;
        }
        const pugi::xml_parse_result parsed =
            doc.load_buffer(bytes.data(), bytes.size(), ParseFlags);
        if (!parsed) {
            why = "the part " + part + " cannot be read (" + parsed.description() + ")";
            return false;
        }
        return true;
    }

    pugi::xml_node SheetData() const { return Child(sheet.document_element(), "sheetData"); }

    // The style a new cell of this row and column takes: the row's, else its column's.
    int DefaultStyle(const pugi::xml_node& row, int column) const {
        // Style 0 is returned as the default, and Cell then adds no s attribute.
        if (row.attribute("customFormat").as_bool()) return row.attribute("s").as_int();
        for (pugi::xml_node col : Children(Child(sheet.document_element(), "cols"), "col"))
            if (col.attribute("min").as_int() <= column && column <= col.attribute("max").as_int())
                return col.attribute("style").as_int();
        return 0;
    }

    // The child `local` of `parent` at position `wanted`, made in its place in the order when
    // there is none. `positionOf` reads a child's position from its reference; a child without
    // one follows the one before it.
    template <class PositionOf>
    static pugi::xml_node InOrder(pugi::xml_node parent, const std::string& prefix,
                                  const char* local, int wanted, PositionOf positionOf,
                                  bool& made) {
        // With rows r=2 and r=5 and wanted 4, the loop stops at row 5 and the new row is inserted
        // before it. When every position is lower, the new child is appended.
        int position = 0;
        pugi::xml_node next;
        made = false;
        for (pugi::xml_node n : Children(parent, local)) {
            // A child without r takes the previous position plus one, which keeps the count right
            // for rows written without references.
            position = n.attribute("r") ? positionOf(n.attribute("r").value()) : position + 1;
            if (position == wanted) return n;
            if (position > wanted) {
                next = n;
                break;
            }
        }
        made = true;
        const std::string name = prefix + local;
        return next ? parent.insert_child_before(name.c_str(), next)
                    : parent.append_child(name.c_str());
    }

    // The cell element, made (in row and column order) when the sheet has none yet.
    pugi::xml_node Cell(int row, int column) {
        pugi::xml_node data = SheetData();
        // A sheet without sheetData has nowhere to put cells; SetCell then fails.
        if (!data) return {};
        const std::string prefix = PrefixOf(sheet.document_element());
        bool made = false;
        pugi::xml_node rowNode = InOrder(
            data, prefix, "row", row, [](const char* r) { return std::atoi(r); }, made);
        // Only a new row gets its r here; an existing row keeps whatever it had.
        if (made) rowNode.append_attribute("r") = row;
        rowNode.remove_attribute("spans");  // a hint that the new cells may no longer match
        pugi::xml_node cell = InOrder(rowNode, prefix, "c", column, ColumnOfRef, made);
        if (made) {
            cell.append_attribute("r") = CellName(row, column).c_str();
            // A new cell inherits the row's or column's style, as it would if typed in the
            // spreadsheet.
            if (const int style = DefaultStyle(rowNode, column)) cell.append_attribute("s") = style;
        }
        return cell;
    }

    // A row high enough for the lines of a text, as the spreadsheet program makes it when a
    // text with line breaks is typed in (it does not recompute heights on opening a file).
    void FitRowHeight(pugi::xml_node row, const std::string& text) {
        // "a\nb\nc" counts 3 lines; at the default 15 points the row becomes 45 high.
        const long lines = 1 + std::count(text.begin(), text.end(), '\n');
        if (lines < 2) return;
        const pugi::xml_node format = Child(sheet.document_element(), "sheetFormatPr");
        // 15 is used when the sheet states no default row height.
        const double line = format.attribute("defaultRowHeight").as_double(15);
        const double height = double(lines) * line;
        // A custom height that is already tall enough is kept.
        if (row.attribute("customHeight").as_bool() && row.attribute("ht").as_double() >= height)
            return;
        // pugixml ignores assignment to an attribute that does not exist, so both attributes are
        // created first.
        for (const char* name : {"ht", "customHeight"})
            if (!row.attribute(name)) row.append_attribute(name);
        row.attribute("ht") = height;
        row.attribute("customHeight") = 1;
    }

    // A cell style like `base` with a font like base's, of that colour and boldness; made once.
    int FontStyle(int base, uint32_t colour, bool bold) {
        const auto key = std::make_tuple(base, colour, bold);
        if (auto found = fontStyles.find(key); found != fontStyles.end()) return found->second;
        pugi::xml_node root = styles.document_element();
        pugi::xml_node fonts = Child(root, "fonts"), xfs = Child(root, "cellXfs");
        const std::vector<pugi::xml_node> fontList = Children(fonts, "font");
        const std::vector<pugi::xml_node> xfList = Children(xfs, "xf");
        // -1 tells SetCellFont there are no fonts or formats to copy.
        if (fontList.empty() || xfList.empty()) return -1;
        // A base style or font id out of range falls back to entry 0.
        const pugi::xml_node baseXf = xfList[size_t(base) < xfList.size() ? base : 0];
        const size_t baseFont = baseXf.attribute("fontId").as_uint();
        const std::string prefix = PrefixOf(root);

        pugi::xml_node font =
            fonts.append_copy(fontList[baseFont < fontList.size() ? baseFont : 0]);
        // Old bold and colour elements are removed before the new ones are added, so a font never
        // holds two of either.
        for (const char* gone : {"b", "color"})
            while (pugi::xml_node old = Child(font, gone)) font.remove_child(old);
        if (bold) font.prepend_child((prefix + "b").c_str());
        const pugi::xml_node size = Child(font, "sz");
        pugi::xml_node colourNode = size ? font.insert_child_after((prefix + "color").c_str(), size)
                                         : font.append_child((prefix + "color").c_str());
        char argb[16];
        // colour holds red in its low byte, then green, then blue: 0x0000FF gives "FFFF0000", an
        // opaque red.
        std::snprintf(argb, sizeof argb, "FF%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                      (colour >> 16) & 0xFF);
        colourNode.append_attribute("rgb") = argb;
        // The copy was appended after every existing font, so its index is the old count.
        const int fontId = int(fontList.size());
        // count is updated only if the template states it, so it matches the new length.
        if (pugi::xml_attribute count = fonts.attribute("count")) count = fontId + 1;

        pugi::xml_node xf = xfs.append_copy(baseXf);
        if (!xf.attribute("fontId")) xf.append_attribute("fontId");
        xf.attribute("fontId") = fontId;
        if (!xf.attribute("applyFont")) xf.append_attribute("applyFont");
        xf.attribute("applyFont") = 1;
        // As with fonts, the appended format's index is the old count of cellXfs entries.
        const int style = int(xfList.size());
        if (pugi::xml_attribute count = xfs.attribute("count")) count = style + 1;

        // This makes SaveAs rewrite the styles part as well.
        stylesChanged = true;
        fontStyles[key] = style;
        return style;
    }

    // Formula cells lose their cached values, so the spreadsheet computes them afresh from the
    // written cells. Answers whether the sheet has any.
    bool DropCachedFormulaValues() {
        bool any = false;
        for (pugi::xml_node row : Children(SheetData(), "row")) {
            for (pugi::xml_node c : Children(row, "c")) {
                if (!Child(c, "f")) continue;
                // Dropping t too keeps a type such as a string or error from pointing at a value
                // that is gone.
                any = true;
                while (pugi::xml_node v = Child(c, "v")) c.remove_child(v);
                c.remove_attribute("t");
            }
        }
        return any;
    }

    // The workbook recalculates when it is opened; its calculation chain, now stale, is dropped
    // (the spreadsheet rebuilds it).
    void RecalculateOnLoad() {
        pugi::xml_node root = workbook.document_element();
        pugi::xml_node calc = Child(root, "calcPr");
        if (!calc) {
            // Without a calcPr element, one is added after the last of these present, or at the
            // end when none is.
            pugi::xml_node after;  // calcPr follows these in a workbook
            for (const char* name :
                 {"sheets", "functionGroups", "externalReferences", "definedNames"})
                if (pugi::xml_node n = Child(root, name)) after = n;
            const std::string name = PrefixOf(root) + "calcPr";
            calc = after ? root.insert_child_after(name.c_str(), after)
                         : root.append_child(name.c_str());
        }
        if (!calc.attribute("fullCalcOnLoad")) calc.append_attribute("fullCalcOnLoad");
        calc.attribute("fullCalcOnLoad") = "1";
        // A workbook without a calculation chain needs no change to its relationships or content
        // types.
        if (calcChainPart.empty()) return;
        // Open set calcChainPart from a relationship of this type, so one is found here.
        pugi::xml_node chain = RelationshipOfKind(workbookRels, "/calcChain");
        chain.parent().remove_child(chain);
        // Content-type names carry the leading slash that zip names lack.
        for (pugi::xml_node o : Children(contentTypes.document_element(), "Override"))
            if (std::string(o.attribute("PartName").value()) == "/" + calcChainPart)
                o.parent().remove_child(o);
    }

    // The used range the sheet declares, widened to the cells written.
    void WidenDimension() {
        // A sheet without a dimension element is left without one.
        pugi::xml_node dimension = Child(sheet.document_element(), "dimension");
        if (!dimension) return;
        // Starting from the limits lets any valid corner or cell narrow them; bottom 0 means none
        // was found.
        int top = MaxRow, left = MaxColumn, bottom = 0, right = 0;
        std::stringstream ref(dimension.attribute("ref").value());
        for (std::string corner; std::getline(ref, corner, ':');) {
            // Both "A1:C3" and a single "B2" parse here; an unreadable corner is skipped.
            const int r = RowOfRef(corner.c_str()), c = ColumnOfRef(corner.c_str());
            if (r < 1 || c < 1) continue;
            top = std::min(top, r), bottom = std::max(bottom, r);
            left = std::min(left, c), right = std::max(right, c);
        }
        for (pugi::xml_node row : Children(SheetData(), "row")) {
            for (pugi::xml_node c : Children(row, "c")) {
                const char* name = c.attribute("r").value();
                const int r = RowOfRef(name), col = ColumnOfRef(name);
                if (r < 1 || col < 1) continue;
                top = std::min(top, r), bottom = std::max(bottom, r);
                left = std::min(left, col), right = std::max(right, col);
            }
        }
        if (bottom == 0) return;
        const std::string from = CellName(top, left), to = CellName(bottom, right);
        // A range "A1:C3" with E7 written becomes "A1:E7", and a single cell is written as "A1".
        dimension.attribute("ref") = (from == to ? from : from + ":" + to).c_str();
    }
};

Workbook::Workbook() : d_(std::make_unique<Impl>()) {}
Workbook::~Workbook() = default;

bool Workbook::Open(const std::string& templatePath, std::string& why) {
    // A fresh Impl drops every edit of an earlier template, and open stays false until every step
    // succeeds.
    d_ = std::make_unique<Impl>();
    Impl& d = *d_;
    d.templatePath = templatePath;
    int error = 0;
    zip_t* zip = zip_open(templatePath.c_str(), ZIP_RDONLY, &error);
    if (!zip) {
        zip_error_t z;
        // libzip reports the open failure only as a code, which is turned into text here.
        zip_error_init_with_code(&z, error);
        why = "the template " + templatePath + " cannot be opened (" + zip_error_strerror(&z) + ")";
        zip_error_fini(&z);
        return false;
    }
    // Every later failure closes the read-only zip without writing. The message depends on whether
    // a part was found damaged.
    const auto fail = [&](const std::string& reason) {
        why = "the template " + templatePath +
              (d.damaged ? " is damaged: " : " is not a workbook: ") + reason;
        zip_discard(zip);
        return false;
    };
    std::string reason;
    pugi::xml_document packageRels;
    if (!d.Load(zip, "_rels/.rels", packageRels, reason) ||
        !d.Load(zip, "[Content_Types].xml", d.contentTypes, reason))
        return fail(reason);
    const pugi::xml_node office = RelationshipOfKind(packageRels, "/officeDocument");
    if (!office) return fail("it names no workbook part");
    // Package-level targets resolve against the package root, which the empty source name gives.
    d.workbookPart = ResolveTarget("", office.attribute("Target").value());
    d.workbookRelsPart = RelsOf(d.workbookPart);
    if (!d.Load(zip, d.workbookPart, d.workbook, reason) ||
        !d.Load(zip, d.workbookRelsPart, d.workbookRels, reason))
        return fail(reason);

    const pugi::xml_node firstSheet =
        Child(Child(d.workbook.document_element(), "sheets"), "sheet");
    std::string sheetId;
    // Only a prefixed id attribute (the relationship id) is taken; an unprefixed attribute named
    // id is ignored.
    for (pugi::xml_attribute a = firstSheet.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(Local(a.name()), "id") == 0 && std::strchr(a.name(), ':'))
            sheetId = a.value();
    if (sheetId.empty()) return fail("it has no worksheet");
    // One pass finds the first sheet's part by its Id, and the styles and calculation-chain parts
    // by type.
    for (pugi::xml_node r : Children(d.workbookRels.document_element(), "Relationship")) {
        const std::string target = ResolveTarget(d.workbookPart, r.attribute("Target").value());
        const std::string type = r.attribute("Type").value();
        if (sheetId == r.attribute("Id").value()) d.sheetPart = target;
        if (type.ends_with("/styles")) d.stylesPart = target;
        if (type.ends_with("/calcChain")) d.calcChainPart = target;
    }
    if (d.sheetPart.empty()) return fail("its first worksheet has no part");
    if (!d.Load(zip, d.sheetPart, d.sheet, reason)) return fail(reason);
    if (!d.SheetData()) return fail("its first worksheet has no cell data");
    // Without styles the cells are still written; only fonts cannot be set.
    d.haveStyles = !d.stylesPart.empty() && d.Load(zip, d.stylesPart, d.styles, reason);
    // This also catches a styles part found damaged, which the line above would otherwise let
    // through.
    if (d.damaged) return fail(reason);
    // The documents now hold everything SaveAs needs, and the template is read again from its
    // path.
    zip_discard(zip);
    d.open = true;
    return true;
}

bool Workbook::SetCell(int row, int column, const std::string& text) {
    if (!d_->open || row < 1 || row > MaxRow || column < 1 || column > MaxColumn) return false;
    pugi::xml_node cell = d_->Cell(row, column);
    if (!cell) return false;
    while (pugi::xml_node child = cell.first_child()) cell.remove_child(child);
    cell.remove_attribute("t");
    // Empty text leaves the cell present but blank, with its style kept.
    if (text.empty()) return true;
    // An inline string keeps the text inside the cell, so the shared-string table need not change.
    cell.append_attribute("t") = "inlineStr";
    const std::string prefix = PrefixOf(d_->sheet.document_element());
    pugi::xml_node t =
        cell.append_child((prefix + "is").c_str()).append_child((prefix + "t").c_str());
    // Preserve keeps leading and trailing blanks, such as a lone space.
    t.append_attribute("xml:space") = "preserve";
    t.append_child(pugi::node_pcdata).set_value(SheetText(text).c_str());
    d_->FitRowHeight(cell.parent(), text);
    return true;
}

bool Workbook::SetCellFont(int row, int column, uint32_t colour, bool bold) {
    if (!d_->open || !d_->haveStyles || row < 1 || row > MaxRow || column < 1 || column > MaxColumn)
        return false;
    pugi::xml_node cell = d_->Cell(row, column);
    if (!cell) return false;
    // A cell without s takes style 0 as its base.
    const int style = d_->FontStyle(cell.attribute("s").as_int(), colour, bold);
    if (style < 0) return false;
    if (!cell.attribute("s")) cell.append_attribute("s");
    cell.attribute("s") = style;
    return true;
}

bool Workbook::SaveAs(const std::string& path, std::string& why) {
    Impl& d = *d_;
    if (!d.open) {
        why = "no template is open";
        return false;
    }
    // All three run on every save, before any part is serialised.
    d.WidenDimension();
    const bool formulas = d.DropCachedFormulaValues();
    if (formulas) d.RecalculateOnLoad();

    // The parts rewritten; everything else stays as the template has it.
    std::vector<std::pair<std::string, std::string>> parts = {{d.sheetPart, Serialize(d.sheet)}};
    if (d.stylesChanged) parts.emplace_back(d.stylesPart, Serialize(d.styles));
    if (formulas) {
        parts.emplace_back(d.workbookPart, Serialize(d.workbook));
        if (!d.calcChainPart.empty()) {
            parts.emplace_back(d.workbookRelsPart, Serialize(d.workbookRels));
            parts.emplace_back("[Content_Types].xml", Serialize(d.contentTypes));
        }
    }

    // Writing to a ".part" copy and renaming it over path leaves an existing file untouched when
    // any step fails.
    const std::string partial = path + ".part";
    std::error_code ec;
    std::filesystem::copy_file(d.templatePath, partial,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        why = "cannot write " + partial + " (" + ec.message() + ")";
        std::filesystem::remove(partial, ec);
        return false;
    }
    int error = 0;
    // Flags 0 open the existing copy for changes.
    zip_t* zip = zip_open(partial.c_str(), 0, &error);
    const auto fail = [&](const std::string& reason) {
        why = "cannot write " + path + " (" + reason + ")";
        if (zip) zip_discard(zip);
        std::filesystem::remove(partial, ec);
        return false;
    };
    if (!zip) return fail("the copy of the template cannot be opened");
    for (const auto& [name, bytes] : parts) {
        // A part must already exist in the template's zip; a name not found fails the save.
        const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
        // With freep 0, libzip does not own the buffer and reads it at zip_close, so parts must
        // outlive that call.
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        if (index < 0 || !source || zip_file_replace(zip, zip_uint64_t(index), source, 0) < 0) {
            // A source that was refused is still owned here and is freed.
            if (source) zip_source_free(source);
            return fail(zip_strerror(zip));
        }
    }
    if (formulas && !d.calcChainPart.empty()) {
        const zip_int64_t index = zip_name_locate(zip, d.calcChainPart.c_str(), 0);
        if (index >= 0 && zip_delete(zip, zip_uint64_t(index)) < 0) return fail(zip_strerror(zip));
    }
    if (zip_close(zip) < 0) return fail(zip_strerror(zip));
    // The closed handle is gone, so a failed rename must not discard it again.
    zip = nullptr;
    std::filesystem::rename(partial, path, ec);
    if (ec) return fail(ec.message());
    return true;
}

}  // namespace platform
