// Reads workbooks back in tests: the parts of the zip, the cells of the first worksheet with
// their styles' fonts, and (when LibreOffice is installed) the values a spreadsheet program sees.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Every entry of a zip file, name -> bytes; empty when it cannot be read.
std::map<std::string, std::string> ZipEntries(const std::string& path);

struct SheetCell {
    std::string text;  // the inline or shared string, _xHHHH_ escapes decoded; "" when none
    int style = 0;
    bool hasValue = false;  // a <v> or an inline string
    bool hasFormula = false;
    bool bold = false;   // of the style's font
    std::string colour;  // the style's font colour, "FFRRGGBB", or ""
};

// The cells of xl/worksheets/sheet1.xml by name ("C2"), with the fonts of their styles.
std::map<std::string, SheetCell> SheetCells(const std::string& path);

// Whether LibreOffice is installed; tests that read through it are skipped otherwise.
bool HaveSoffice();
// The first worksheet as LibreOffice reads it, converted to CSV rows of cells.
std::vector<std::vector<std::string>> SofficeRows(const std::string& path);

// An entry made longer by `blanks` spaces inserted at byte `at`; they are made while the zip is
// written, so a test can build a part of hundreds of MB without holding it.
struct ZipPadding {
    std::string entry;
    size_t at = 0;
    uint64_t blanks = 0;
};

// Writes a zip file of the given entries (for templates made in a test), the padded one padded.
bool WriteZip(const std::string& path, const std::map<std::string, std::string>& entries,
              const ZipPadding& padding = {});

// Puts `prefix` before every inline text of one row of the first worksheet, in place: a template
// whose headings differ from any grid's titles, so a report that overwrote them shows.
bool PrefixSheetRow(const std::string& path, int row, const std::string& prefix);
// The cells of the first worksheet (by name) that differ between two workbooks in text, style or
// value, or that only one of them has.
std::vector<std::string> ChangedCells(const std::string& before, const std::string& after);
// The row number of a cell name ("N12" -> 12).
int CellRow(const std::string& name);
