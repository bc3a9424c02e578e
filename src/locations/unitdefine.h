// The display-type window: the location's 16 display types with their module files.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "locations/canvaslayout.h"
#include "locations/display.h"

class TImage;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class TFormDefine : public QDialog {
    Q_OBJECT
public:
    explicit TFormDefine(QWidget* parent = nullptr);
    ~TFormDefine() override;

    std::array<AvailableDisplayType, MaxDisplayTypes> DisplayTypes;
    // A slot is in use exactly when its TypeTabs entry is set.
    std::array<QWidget*, MaxDisplayTypes> TypeTabs{};
    std::array<TImage*, MaxDisplayTypes> TypeImages{};
    std::array<QWidget*, MaxDisplayTypes> PaletteTabs{};
    std::array<TImage*, MaxDisplayTypes> PaletteImages{};
    int CurrentType = -1;
    int CurrentPage = -1;
    int SelectedPaletteType = -1;
    int PalettePage = -1;

    // Vertical pixel density the type pictures are scaled for on a size change.
    int PixelsPerInch = 96;
    bool AllowResize = false;

    QTabWidget* PageControlDisplays = nullptr;
    // The type controls: they exist once and move onto whichever type page is active.
    QGroupBox* GroupBoxD410 = nullptr;
    QGroupBox* GroupBoxD630 = nullptr;
    QLineEdit* EditAddDisplayName = nullptr;
    QLabel* LabelAddDisplayName = nullptr;
    QComboBox* ComboBoxAddDisplayW = nullptr;
    QComboBox* ComboBoxAddDisplayH = nullptr;
    QLabel* LabelAddDisplayW = nullptr;
    QLabel* LabelAddDisplayH = nullptr;
    QPushButton* BitBtnDeleteDisplay = nullptr;
    // Module rows in module order (EditPCB410fw ... EditPCB630f4 and their buttons).
    std::array<QLineEdit*, ModuleCount> ModuleEdits{};
    std::array<QPushButton*, ModuleCount> ModulePickButtons{};
    std::array<QPushButton*, ModuleCount> ModuleClearButtons{};

    QPushButton* BitBtnAddDisplay = nullptr;
    QLabel* LabelLocation = nullptr;
    QLineEdit* EditLocation = nullptr;
    QPushButton* BitBtnLoadAvailable = nullptr;
    QPushButton* BitBtnExit = nullptr;

    bool FormCanResize() const { return AllowResize; }

    // Empties slot 0..15 and frees its pictures and pages; other values do nothing.
    void ClearDisplayType(int slot);
    // Creates the type page and palette page of a used slot with their pictures, composed for
    // the record's Width x Height and captioned `caption`; makes neither page active.
    // Used by Add and by the location reader.
    void CreateTypePages(int slot, const std::string& caption);
    // Brings the window's and the palette's controls in line with the active type page.
    void PageControlDisplaysChange();

    void BitBtnAddDisplayClick();
    void BitBtnDeleteDisplayClick();
    void ComboBoxAddDisplayWChange();
    void EditAddDisplayNameChange();
    void ModulePickClick(int row);   // BitBtn410fwClick and its sisters
    void ModuleClearClick(int row);  // BitBtn410fwDClick and its sisters
    void BitBtnLoadAvailableClick();
    void FormActivate();
    void BitBtnExitClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool DisplaysOfTypeExist(int slot) const;
    void RefitIconsOfType(int slot);
    void MoveTypeControls(QWidget* parent, bool visible);
    void MovePaletteControlsHome();
    void CaptionPages(int slot, const std::string& caption);
    void ShowModule(int row, const std::string& file, const canvas::Hint& hint);
    void MarkModified();
};

extern TFormDefine* FormDefine;
