// The display-type window: the location's 16 display types with their module files.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "locations/display.h"

class TImage;
class QWidget;
class QComboBox;
class QLineEdit;
class QTabWidget;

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

    // Used by the location file reader and the location commands.
    QTabWidget* PageControlDisplays = nullptr;
    QLineEdit* EditLocation = nullptr;
    QComboBox* ComboBoxAddDisplayW = nullptr;
    QComboBox* ComboBoxAddDisplayH = nullptr;
    void ClearDisplayType(int slot);
    void CreateTypePages(int slot, const std::string& caption);
    void PageControlDisplaysChange();
};

extern TFormDefine* FormDefine;
