// Makes the two report templates shipped in the images folder: mrpAct.dat (activity summary) and
// mrp.dat (sequenced upload). Each is a workbook whose first worksheet has a title, "Date:" and
// "Location:" labels beside C2 and C3, and the grid's column headings in row 6, so that the
// report's rows land from row 7, column B. Run it again after a change and commit what it writes:
//   g++ -std=c++20 make_templates.cpp $(pkg-config --cflags --libs libzip) -o /tmp/make_templates
//   /tmp/make_templates runtime/images
#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Escapes &, < and > for XML. Every other byte, quotes and UTF-8 sequences included, is copied
// unchanged.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Spreadsheet column letters from a 1-based number, with no zero digit: 1 is A, 26 is Z, 27 is AA.
// For 28, (28 - 1) % 26 = 1 gives B; then c = 27 / 26 = 1 puts A in front, and c = 0 ends the
// loop, giving AB. Zero or less gives an empty string.
std::string Column(int column) {
    std::string letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters;
}

// An inline-string cell, so the package needs no shared strings part. For example, Cell(6, 2, 3,
// "Size") gives r="B6" with style 3.
std::string Cell(int row, int column, int style, const std::string& text) {
    return "<c r=\"" + Column(column) + std::to_string(row) + "\" s=\"" + std::to_string(style) +
           "\" t=\"inlineStr\"><is><t>" + Escape(text) + "</t></is></c>";
}

// Cell styles (cellXfs): 0 plain, 1 bold label, 2 title, 3 column heading, 4 grid cell (wraps),
// 5 the date and location (never wraps).
const char* Styles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"3\">"
    "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family "
    "val=\"2\"/></font>"
    "<font><b/><sz val=\"14\"/><color rgb=\"FF1F3864\"/><name val=\"Calibri\"/><family "
    "val=\"2\"/></font>"
    "</fonts>"
    "<fills count=\"3\">"
    "<fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFD9E1F2\"/><bgColor "
    "indexed=\"64\"/></patternFill></fill>"
    "</fills>"
    "<borders count=\"2\">"
    "<border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border><left/><right/><top/><bottom style=\"thin\"><color "
    "auto=\"1\"/></bottom><diagonal/></border>"
    "</borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
    "borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"6\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" "
    "applyFill=\"1\" applyBorder=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
    "<alignment vertical=\"top\" wrapText=\"1\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
    "applyAlignment=\"1\"><alignment wrapText=\"0\"/></xf>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// One report template. Its headings fill row 6 in order, starting at column B.
struct Template {
    const char* file;
    const char* sheetName;
    const char* title;
    std::vector<std::pair<std::string, int>> headings;  // title, column width in characters
};

// Builds the worksheet XML. Rows go into sheetData in ascending order: row 1, rows 2 and 3, then
// the headings in row 6. Rows 4 and 5 are left out.
std::string Sheet(const Template& t) {
    // last is the number of the last heading's column: 13 headings give 14, column N.
    const int last = 1 + int(t.headings.size());  // the headings run from column B
    // Column A is a narrow margin. Each heading column gets its own width and takes style 4,
    // wrapping and top-aligned, as its column default.
    std::string cols = "<cols><col min=\"1\" max=\"1\" width=\"3\" customWidth=\"1\"/>";
    for (size_t i = 0; i < t.headings.size(); ++i) {
        const std::string c = std::to_string(i + 2);
        cols += "<col min=\"" + c + "\" max=\"" + c + "\" width=\"" +
                std::to_string(t.headings[i].second) + "\" style=\"4\" customWidth=\"1\"/>";
    }
    cols += "</cols>";
    // Headings use style 3: bold, on a shaded fill, with a thin bottom border.
    std::string heads = "<row r=\"6\">";
    for (size_t i = 0; i < t.headings.size(); ++i)
        heads += Cell(6, int(i) + 2, 3, t.headings[i].first);
    heads += "</row>";
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    x += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    // fitToPage together with fitToWidth 1 and fitToHeight 0 prints all columns across one page
    // width, on as many pages as the rows need.
    x += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    // The used range, from B1 to the last heading in row 6.
    x += "<dimension ref=\"B1:" + Column(last) + "6\"/>";
    // Freezes rows 1 to 6 so the title and headings stay in view, and places the cursor on B7, the
    // first report cell.
    x += "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
         "<pane ySplit=\"6\" topLeftCell=\"A7\" activePane=\"bottomLeft\" state=\"frozen\"/>"
         "<selection pane=\"bottomLeft\" activeCell=\"B7\" sqref=\"B7\"/>"
         "</sheetView></sheetViews>";
    x += "<sheetFormatPr defaultRowHeight=\"15\"/>";
    x += cols;
    x += "<sheetData>";
    // The title goes in B1 with style 2.
    x += "<row r=\"1\">" + Cell(1, 2, 2, t.title) + "</row>";
    // C2 and C3 have a style of their own: the date and the location do not wrap as the grid
    // columns do.
    x += "<row r=\"2\">" + Cell(2, 2, 1, "Date:") + "<c r=\"C2\" s=\"5\"/></row>";
    // Row 3 repeats the pattern: the label in B3 and an empty, styled C3.
    x += "<row r=\"3\">" + Cell(3, 2, 1, "Location:") + "<c r=\"C3\" s=\"5\"/></row>";
    x += heads;
    x += "</sheetData>";
    x += "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
         "footer=\"0.3\"/>";
    x += "<pageSetup orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\"/>";
    x += "</worksheet>";
    return x;
}

// Names the single sheet. Its r:id of rId1 must match the worksheet relationship in WorkbookRels.
std::string Workbook(const Template& t) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<bookViews><workbookView/></bookViews>"
           "<sheets><sheet name=\"" +
           Escape(t.sheetName) +
           "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
           "</workbook>";
}

// Content types for the package. Every part that Write adds is covered: the .rels files by
// extension, and the workbook, sheet and styles by part name.
const char* ContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

// Root relationship from the package to xl/workbook.xml.
const char* PackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// Links the workbook to sheet1.xml as rId1 and to styles.xml as rId2. Part paths here and in
// ContentTypes must match the names used in Write.
const char* WorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "</Relationships>";

// Writes one template as a zip package at folder/file. Returns false if the archive cannot be
// opened, a part cannot be added, or the archive cannot be written.
bool Write(const std::string& folder, const Template& t) {
    const std::string path = folder + "/" + t.file;
    // Any old file is removed first. ZIP_EXCL then makes the open fail if a file is still there,
    // instead of adding parts to an old archive.
    std::remove(path.c_str());
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!zip) return false;
    // zip_source_buffer does not copy these buffers, and libzip reads them only in zip_close. So
    // this vector must stay alive until then, which it does, being in scope to the end of the
    // function.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", ContentTypes},
        {"_rels/.rels", PackageRels},
        {"xl/workbook.xml", Workbook(t)},
        {"xl/_rels/workbook.xml.rels", WorkbookRels},
        {"xl/styles.xml", Styles},
        {"xl/worksheets/sheet1.xml", Sheet(t)},
    };
    for (const auto& [name, bytes] : parts) {
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        // Part names are stored flagged as UTF-8.
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // A fixed time, so that making the templates again gives the same bytes.
        if (index < 0 ||
            zip_file_set_dostime(zip, zip_uint64_t(index), 0, (46 << 9) | (1 << 5) | 1, 0) < 0) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), zip_strerror(zip));
            // On failure the archive is dropped without anything being written.
            zip_discard(zip);
            return false;
        }
    }
    // zip_close is where the file is actually written. If it fails, the archive is still open and
    // has to be discarded.
    if (zip_close(zip) < 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), zip_strerror(zip));
        zip_discard(zip);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument is the output folder, or the current folder when none is given.
    const std::string folder = argc > 1 ? argv[1] : ".";
    // 13 headings, columns B to N.
    const Template activity{"mrpAct.dat",
                            "Activity Summary",
                            "Kavera Activity Summary",
                            {{"Address/Port", 16},
                             {"Port/Baud", 10},
                             {"Serial Number", 15},
                             {"Connected", 20},
                             {"Disconn.", 10},
                             {"App.", 10},
                             {"Config", 10},
                             {"Message", 10},
                             {"Font 1", 10},
                             {"Font 2", 10},
                             {"Font 3", 10},
                             {"Font 4", 10},
                             {"Loader", 10}}};
    // 14 headings, columns B to O.
    const Template sequenced{"mrp.dat",
                             "Upload Report",
                             "Kavera Sequenced Upload Report",
                             {{"Address", 9},
                              {"Port/IP", 16},
                              {"Size", 9},
                              {"Name", 16},
                              {"Type", 18},
                              {"Serial Number", 15},
                              {"Loader", 16},
                              {"App", 16},
                              {"Config", 16},
                              {"Message", 16},
                              {"Font 1", 16},
                              {"Font 2", 16},
                              {"Font 3", 16},
                              {"Font 4", 16}}};
    bool ok = true;
    // Write comes first in the expression, so the second template is still written when the first
    // fails. The exit code is 1 if either write failed.
    for (const Template* t : {&activity, &sequenced}) ok = Write(folder, *t) && ok;
    return ok ? 0 : 1;
}
