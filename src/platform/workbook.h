// Fills the first worksheet of an Office Open XML workbook template and saves the copy under a
// new name. Only the parts the writes touch are rewritten (the worksheet, and the styles, the
// workbook and its relations when a font or a formula needs it); every other part of the
// template is copied as it is, and the template itself is never changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // The most a part of a template is read into memory; a larger one marks the template damaged.
    static constexpr size_t MaxPartBytes = 8 << 20;

    // Reads the template; false, with the reason in `why`, when it is missing, damaged (a part
    // larger than MaxPartBytes or not of the size its zip directory gives) or not a workbook
    // whose first worksheet can be filled.
    bool Open(const std::string& templatePath, std::string& why);

    // Writes `text` (Latin-1 bytes) into the cell of the first worksheet at row and column
    // (both from 1, column 1 = A) as an inline string; the cell keeps its style. An empty text
    // leaves the cell without a value. False when the workbook is not open or the cell is out of
    // the sheet's range.
    bool SetCell(int row, int column, const std::string& text);

    // Gives the cell a font of the colour (Excel's colour number, 0xBBGGRR) and boldness, on top
    // of the cell's own style. False when the workbook has no styles to extend.
    bool SetCellFont(int row, int column, uint32_t colour, bool bold);

    // Writes the filled copy to `path` (through a temporary file in the same folder, so a failed
    // save leaves no half-written workbook); false with the reason in `why`.
    bool SaveAs(const std::string& path, std::string& why);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// "A1"-style name of a cell (row and column from 1): (2, 3) -> "C2".
std::string CellName(int row, int column);

}  // namespace platform
