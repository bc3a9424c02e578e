/*
 * Tests platform::Workbook, which opens a zipped spreadsheet template, changes cells and fonts in
 * memory, and writes a filled copy with SaveAs. Each saved copy is read back with SheetCells and
 * ZipEntries, its parts are compared byte for byte with the template's, and, where LibreOffice is
 * installed, it is also read through that program. Open must succeed first: after a failed Open,
 * SetCell and SaveAs fail as well. The last test opens damaged templates in a child process whose
 * address space is capped. A size that would be allocated whole then shows up as running out of
 * memory instead of as a reason.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/workbook.h"
#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/workbook_reader.h"

namespace {

// The template is only read. One test checks that it is byte-identical after a save.
const std::string Shipped = std::string(KAVERA_SOURCE_DIR) + "/runtime/images/mrp.dat";

// The zip with the size its central directory gives for one entry's data replaced.
std::string WithDeclaredSize(std::string zip, const std::string& entry, uint32_t size) {
    // le16 reads the little-endian 16-bit value of the zip at a byte offset.
    const auto le16 = [&](size_t at) {
        return size_t(uint8_t(zip[at])) | size_t(uint8_t(zip[at + 1])) << 8;
    };
    // Each central directory header starts with this signature. The search resumes 4 bytes past
    // the last hit, so each header is visited once.
    for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos;
         at = zip.find("PK\x01\x02", at + 4)) {
        // In a central directory header, the name length sits at offset 28 and the name starts at
        // offset 46. Headers for any other entry are skipped.
        if (zip.compare(at + 46, le16(at + 28), entry) != 0) continue;
        // Offset 24 of the header holds the uncompressed size; its four bytes are written low byte
        // first. Only the central directory record is changed, not the entry's local header.
        for (int i = 0; i < 4; ++i) zip[at + 24 + size_t(i)] = char(size >> (8 * i));
        return zip;
    }
    // When no entry matches, the test is marked failed but goes on with the zip unchanged.
    ADD_FAILURE() << entry << " is not in the zip";
    return zip;
}

class WorkbookTest : public ::testing::Test {
protected:
    // Each test gets a fresh folder, which is removed when the fixture is destroyed.
    QTemporaryDir dir;
    std::string Path(const std::string& name) const {
        return dir.path().toStdString() + "/" + name;
    }
};

}  // namespace

// CellName takes the 1-based row and then the column. Column 27 comes after Z as AA, and 16384 is
// XFD.
TEST(WorkbookCellName, Letters) {
    EXPECT_EQ(platform::CellName(2, 3), "C2");
    EXPECT_EQ(platform::CellName(7, 26), "Z7");
    EXPECT_EQ(platform::CellName(7, 27), "AA7");
    EXPECT_EQ(platform::CellName(1, 16384), "XFD1");
}

TEST_F(WorkbookTest, FilledCopyKeepsTemplateStylesAndUntouchedParts) {
    const std::string before = FileContents(Shipped);
    platform::Workbook book;
    std::string why;
    ASSERT_TRUE(book.Open(Shipped, why)) << why;
    EXPECT_TRUE(book.SetCell(2, 3, "6th, December, 2026"));
    EXPECT_TRUE(book.SetCell(7, 2, "0A"));
    EXPECT_TRUE(book.SetCell(6, 3, "Where"));  // over a heading of the template
    EXPECT_TRUE(book.SetCell(9, 1, "first"));  // a new row, made before nothing
    EXPECT_TRUE(book.SetCell(8, 4, "later"));  // a new row between rows 7 and 9
    EXPECT_TRUE(book.SetCell(8, 2, "earlier"));
    // Row 0 and column 16385 lie outside the sheet, so both writes are refused.
    EXPECT_FALSE(book.SetCell(0, 1, "x"));
    EXPECT_FALSE(book.SetCell(1, 16385, "x"));
    ASSERT_TRUE(book.SaveAs(Path("out.xls"), why)) << why;

    EXPECT_EQ(FileContents(Shipped), before);  // the template is never changed
    // SaveAs writes through a ".part" file, which must not remain after a successful save.
    EXPECT_FALSE(std::filesystem::exists(Path("out.xls.part")));
    const auto cells = SheetCells(Path("out.xls"));
    EXPECT_EQ(cells.at("C2").text, "6th, December, 2026");
    // The style numbers are indexes into the template's cell formats. A written cell keeps the
    // index its template cell had.
    EXPECT_EQ(cells.at("C2").style, 5);
    EXPECT_EQ(cells.at("B2").text, "Date:");
    EXPECT_EQ(cells.at("B7").text, "0A");
    EXPECT_EQ(cells.at("C6").text, "Where");
    EXPECT_EQ(cells.at("C6").style, 3);  // the heading keeps its style
    EXPECT_TRUE(cells.at("C6").bold);
    // B7 had no cell in the template, so it takes column B's style; A9 gets style 0.
    EXPECT_EQ(cells.at("B7").style, 4);  // a new cell takes its column's style
    EXPECT_EQ(cells.at("A9").style, 0);

    const auto in = ZipEntries(Shipped), out = ZipEntries(Path("out.xls"));
    ASSERT_EQ(in.size(), out.size());
    for (const auto& [name, bytes] : in) {
        // Only the sheet part may differ from the template. Every other part must come through
        // byte for byte.
        if (name == "xl/worksheets/sheet1.xml") continue;
        EXPECT_EQ(out.at(name), bytes) << name;
    }
    // Rows and cells stay in sheet order, and the used range covers what was written.
    const std::string sheet = out.at("xl/worksheets/sheet1.xml");
    // find returns the first offset, so these comparisons show that rows 7, 8 and 9, and B8 before
    // D8, are stored in order even though they were written out of order.
    EXPECT_LT(sheet.find("r=\"7\""), sheet.find("r=\"8\""));
    EXPECT_LT(sheet.find("r=\"8\""), sheet.find("r=\"9\""));
    EXPECT_LT(sheet.find("\"B8\""), sheet.find("\"D8\""));
    // The used range is widened to row 9, the new last row.
    EXPECT_NE(sheet.find("<dimension ref=\"A1:O9\"/>"), std::string::npos);
}

TEST_F(WorkbookTest, TextIsStoredAsItIs) {
    struct Case {
        // The cases mix control characters, XML specials, a Latin-1 byte and texts that look like
        // the _xHHHH_ escape form. Each must read back exactly as it was set.
        std::string text;
    } cases[] = {{" leading blank"},
                 {"Failed.\n\rmodule.hex"},
                 {"caf\xE9 <&> \"q\""},
                 {"_x0041_ stays"},
                 {"tab\there"},
                 {"bell\x07"},
                 // An escape-like text right before a character that is escaped itself.
                 {"_x0041\r"},
                 {"_x0041_x000D_\x01"},
                 {"_xZZZZ_ stays"}};
    platform::Workbook book;
    std::string why;
    ASSERT_TRUE(book.Open(Shipped, why)) << why;
    // Case i goes into column B, row i + 7.
    for (size_t i = 0; i < std::size(cases); ++i) book.SetCell(int(i) + 7, 2, cases[i].text);
    book.SetCell(7, 3, "something");
    book.SetCell(7, 3, "");  // an empty text leaves the cell without a value
    ASSERT_TRUE(book.SaveAs(Path("out.xls"), why)) << why;
    const auto cells = SheetCells(Path("out.xls"));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cells.at(std::string("B").append(std::to_string(i + 7))).text, cases[i].text)
            << i;
    EXPECT_FALSE(cells.at("C7").hasValue);
    // Latin-1 text becomes UTF-8 in the sheet; a row is made high enough for two lines.
    const std::string sheet = ZipEntries(Path("out.xls")).at("xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("caf\xC3\xA9"), std::string::npos);
    // Row 8 holds the text with a line break and is given a fixed height of 30. Row 7 holds a
    // single line and keeps a bare row tag.
    EXPECT_NE(sheet.find("<row r=\"8\" ht=\"30\" customHeight=\"1\">"), std::string::npos);
    EXPECT_NE(sheet.find("<row r=\"7\">"), std::string::npos);
}

TEST_F(WorkbookTest, FontsAddToTheCellsOwnStyle) {
    platform::Workbook book;
    std::string why;
    ASSERT_TRUE(book.Open(Shipped, why)) << why;
    for (int row : {7, 8}) {
        book.SetCell(row, 7, "Failed.");
        // SetCellFont takes row, column, a colour value and bold. The integer has red in its low
        // byte: 255 reads back as FFFF0000, 32768 as FF008000 and 0xFF0000 as FF0000FF.
        EXPECT_TRUE(book.SetCellFont(row, 7, 255, true));
    }
    book.SetCell(9, 7, "Burn OK");
    EXPECT_TRUE(book.SetCellFont(9, 7, 32768, true));
    EXPECT_TRUE(book.SetCellFont(6, 2, 0xFF0000, false));  // a heading turned blue, not bold
    ASSERT_TRUE(book.SaveAs(Path("out.xls"), why)) << why;

    const auto cells = SheetCells(Path("out.xls"));
    EXPECT_EQ(cells.at("G7").colour, "FFFF0000");
    EXPECT_TRUE(cells.at("G7").bold);
    // Two cells with the same base style and the same font change share one new style rather than
    // each getting one.
    EXPECT_EQ(cells.at("G8").style, cells.at("G7").style);  // one style made for both
    EXPECT_EQ(cells.at("G9").colour, "FF008000");
    EXPECT_TRUE(cells.at("G9").bold);
    EXPECT_EQ(cells.at("B6").colour, "FF0000FF");
    EXPECT_FALSE(cells.at("B6").bold);
    EXPECT_EQ(cells.at("C6").colour, "");  // the other headings keep the template's font
    EXPECT_TRUE(cells.at("C6").bold);
    // The new styles keep the rest of their base: the module cells still wrap.
    const std::string styles = ZipEntries(Path("out.xls")).at("xl/styles.xml");
    // The counts pin how many cell formats and fonts the saved styles hold, so a repeated font
    // request must not add another entry.
    EXPECT_NE(styles.find("<cellXfs count=\"9\">"), std::string::npos);
    EXPECT_NE(styles.find("<fonts count=\"6\">"), std::string::npos);
}

TEST_F(WorkbookTest, FormulaValuesAreDroppedAndTheWorkbookRecalculates) {
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // A minimal workbook built by hand. Its workbook part uses a prefixed namespace, its
    // relationships list the sheets in reverse order, the first sheet's target goes through "../",
    // and it has a calculation chain.
    std::map<std::string, std::string> parts = {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"c\"/></Types>"},
        {"_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
                            "officeDocument\" Target=\"/xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<x:workbook xmlns:x=\"s\" xmlns:r=\"r\"><x:sheets><x:sheet name=\"A\" r:id=\"s1\"/>"
         "<x:sheet name=\"B\" r:id=\"s2\"/></x:sheets><x:definedNames/></x:workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships><Relationship Id=\"s2\" Type=\"" + rel +
             "worksheet\" Target=\"other.xml\"/><Relationship Id=\"s1\" Type=\"" + rel +
             "worksheet\" Target=\"sheets/../first.xml\"/><Relationship Id=\"c\" Type=\"" + rel +
             "calcChain\" Target=\"calcChain.xml\"/></Relationships>"},
        {"xl/first.xml",
         "<worksheet " + ns +
             "><sheetData><row r=\"7\"><c r=\"B7\" t=\"str\"><f>C7&amp;\"!\"</f>"
             "<v>old!</v></c><c r=\"C7\"><v>1</v></c></row></sheetData></worksheet>"},
        {"xl/other.xml", "<worksheet " + ns + "><sheetData/></worksheet>"},
        {"xl/calcChain.xml", "<calcChain/>"},
    };
    ASSERT_TRUE(WriteZip(Path("formula.dat"), parts));
    platform::Workbook book;
    std::string why;
    ASSERT_TRUE(book.Open(Path("formula.dat"), why)) << why;
    // C7 feeds the formula in B7. Writing C7 must drop B7's cached "old!" value and its str type,
    // leaving only the formula.
    book.SetCell(7, 3, "new");
    ASSERT_TRUE(book.SaveAs(Path("out.xls"), why)) << why;

    const auto out = ZipEntries(Path("out.xls"));
    // The calculation chain is removed from the zip, from the workbook relationships and from the
    // content types.
    EXPECT_EQ(out.count("xl/calcChain.xml"), 0u);
    // The second sheet is untouched, which shows that sheet A was found through r:id s1 and
    // sheets/../first.xml resolved to xl/first.xml.
    EXPECT_EQ(out.at("xl/other.xml"), parts.at("xl/other.xml"));
    const std::string sheet = out.at("xl/first.xml");
    EXPECT_NE(sheet.find("<c r=\"B7\"><f>C7&amp;\"!\"</f></c>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<c r=\"C7\" t=\"inlineStr\">"), std::string::npos) << sheet;
    // calcPr with fullCalcOnLoad is placed after definedNames and carries the workbook's own x:
    // prefix.
    EXPECT_NE(out.at("xl/workbook.xml").find("<x:definedNames/><x:calcPr fullCalcOnLoad=\"1\"/>"),
              std::string::npos)
        << out.at("xl/workbook.xml");
    EXPECT_EQ(out.at("xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    EXPECT_EQ(out.at("[Content_Types].xml").find("calcChain"), std::string::npos);
}

TEST_F(WorkbookTest, UnusableTemplatesAndFoldersFailWithAReason) {
    std::ofstream(Path("text.dat")) << "not a workbook";
    ASSERT_TRUE(WriteZip(Path("empty.dat"), {{"readme.txt", "hello"}}));
    // A missing file, a file that is not a zip, and a zip without workbook parts. Each reason must
    // name the file.
    for (const std::string name : {"missing.dat", "text.dat", "empty.dat"}) {
        platform::Workbook book;
        std::string why;
        EXPECT_FALSE(book.Open(Path(name), why)) << name;
        EXPECT_NE(why.find(name), std::string::npos) << why;
        EXPECT_FALSE(book.SetCell(2, 3, "x"));
        EXPECT_FALSE(book.SaveAs(Path("out.xls"), why));
    }
    platform::Workbook book;
    std::string why;
    ASSERT_TRUE(book.Open(Shipped, why)) << why;
    // A save into a folder that does not exist fails, names the file, and creates no folders on
    // the way.
    EXPECT_FALSE(book.SaveAs(Path("no/such/folder/out.xls"), why));
    EXPECT_NE(why.find("out.xls"), std::string::npos) << why;
    EXPECT_FALSE(std::filesystem::exists(Path("no")));
    // A report name taken by a folder: the copy made on the way is not left behind.
    std::filesystem::create_directory(Path("taken.xls"));
    EXPECT_FALSE(book.SaveAs(Path("taken.xls"), why));
    EXPECT_FALSE(std::filesystem::exists(Path("taken.xls.part")));
}

TEST_F(WorkbookTest, SpreadsheetProgramReadsTheCells) {
    if (!HaveSoffice()) GTEST_SKIP() << "LibreOffice is not installed";
    platform::Workbook book;
    std::string why;
    ASSERT_TRUE(book.Open(Shipped, why)) << why;
    book.SetCell(3, 3, "Depot");
    book.SetCell(7, 2, "0A");
    book.SetCell(7, 8, "Failed.\n\rapp.hex");
    book.SetCellFont(7, 8, 255, true);
    ASSERT_TRUE(book.SaveAs(Path("KVRReport202612060905.xls"), why)) << why;
    const auto rows = SofficeRows(Path("KVRReport202612060905.xls"));
    ASSERT_GE(rows.size(), 7u);
    // Rows and columns are 0-based here, so rows[0][1] is B1 and rows[6][7] is H7.
    EXPECT_EQ(rows[0][1], "Kavera Sequenced Upload Report");
    EXPECT_EQ(rows[2][2], "Depot");
    EXPECT_EQ(rows[5][6], "Serial Number");
    EXPECT_EQ(rows[6][1], "0A");
    EXPECT_EQ(rows[6][7].substr(0, 8), "Failed.\n");
    EXPECT_NE(rows[6][7].find("app.hex"), std::string::npos);
}

// A damaged template is reported as damaged, and what a part claims or holds is never read into
// memory whole: each open runs in a child whose address space may grow by only 128 MB, and the
// templates claim 1.5 GB or hold 256 MB.
TEST_F(WorkbookTest, DamagedPartSizesAreReportedAndNeverAllocated) {
    // Headroom is 128 MiB, the most the child's address space may grow beyond what it already
    // uses.
    constexpr rlim_t Headroom = 128u << 20;
    const std::string sheet = "xl/worksheets/sheet1.xml", styles = "xl/styles.xml";
    const std::string shipped = FileContents(Shipped);
    const std::map<std::string, std::string> parts = ZipEntries(Shipped);
    ASSERT_EQ(parts.count(sheet), 1u);
    // Still a well-formed sheet, only far longer than a part may be.
    ASSERT_TRUE(WriteZip(Path("oversized.dat"), parts,
                         {sheet, parts.at(sheet).find("<sheetData"), 2 * Headroom}));
    const struct {
        const char* name;
        std::string bytes;  // "" for a file already written
        std::string part;   // the part found damaged, "" for a sound template
    } cases[] = {
        {"sound.dat", shipped, ""},
        {"claims-1.5GB.dat", WithDeclaredSize(shipped, sheet, 1500000000u), sheet},
        {"styles-claim-1.5GB.dat", WithDeclaredSize(shipped, styles, 1500000000u), styles},
        {"claims-less.dat", WithDeclaredSize(shipped, sheet, 100), sheet},
        {"claims-more.dat", WithDeclaredSize(shipped, sheet, 5000), sheet},
        {"oversized.dat", "", sheet},
        {"oversized-claims-less.dat",
         WithDeclaredSize(FileContents(Path("oversized.dat")), sheet, 100), sheet},
    };
    // The limit is set relative to the space already in use, so each child may only grow by
    // Headroom.
    const rlim_t inUse = AddressSpaceInUse();
    ASSERT_GT(inUse, 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
        // RunWithLimit runs the lambda in a child under RLIMIT_AS. bad_alloc is caught, so an
        // oversized allocation comes back as a report instead of a crash.
        const ChildResult child = RunWithLimit(RLIMIT_AS, inUse + Headroom, [&] {
            try {
                platform::Workbook book;
                std::string why;
                return book.Open(path, why) ? std::string("opened") : "failed: " + why;
            } catch (const std::bad_alloc&) {
                return std::string("out of memory");
            }
        });
        // The child must exit normally with status 0. Whether the open failed is judged from the
        // report alone.
        ASSERT_TRUE(child.exited && child.status == 0) << child.status << " " << child.report;
        // The shipped template, which has no damage, must open under the same limit.
        if (c.part.empty()) {
            EXPECT_EQ(child.report, "opened");
            continue;
        }
        // rfind with position 0 only matches at the start, so the report must begin with this
        // prefix; what follows may vary by case.
        EXPECT_EQ(child.report.rfind(
                      "failed: the template " + path + " is damaged: the part " + c.part + " ", 0),
                  0u)
            << child.report;
    }
}
