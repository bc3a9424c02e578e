// The hidden file window: holds the location file text, runs the writer and the reader between
// it and the main and type windows, and owns the two location file dialogs.
#pragma once

#include <QDialog>
#include <QValidator>
#include <string>

#include "locations/locationfile.h"
#include "platform/prompter.h"

class QObject;
class QPlainTextEdit;
class QPushButton;

class TFormFile : public QDialog {
    Q_OBJECT
public:
    explicit TFormFile(QWidget* parent = nullptr);
    ~TFormFile() override;

    QPlainTextEdit* MemoIO = nullptr;          // the location file text
    QPlainTextEdit* MemoXMLtableIO = nullptr;  // the file flattened by the reader
    QPushButton* ButtonSaveLocation = nullptr;
    QPushButton* ButtonOpenLocation = nullptr;
    // The dialogs' settings; fileName holds the last chosen path.
    platform::FileDialogRequest OpenDialogLocation;
    platform::FileDialogRequest SaveDialogLocation;
    unsigned char TypesOnly = 0;  // the reader touches only the display types

    // Writer: fills MemoIO from the open location. A location the file could not keep is
    // refused with a message, and MemoIO is left as it was.
    bool ButtonSaveLocationClick();
    // Reader: rebuilds the location (or, with TypesOnly, only its types) from MemoIO.
    void ButtonOpenLocationClick();
    static std::string NoneToEmpty(const std::string& text) { return locfile::NoneToEmpty(text); }

    // MemoIO to a file, through a temporary file in the same folder and a rename.
    bool SaveMemoToFile(const std::string& path, std::string& error);
    // A file into MemoIO.
    bool LoadFileIntoMemo(const std::string& path, std::string& error);
    // "Copy Another Location's Displays" of the type window (sender: its button): clears the
    // location as File New does, then replaces the types with those of a chosen file.
    void CopyTypesFromLocation(QObject* sender);

    // The open location as file data, and a read file applied to the windows.
    locfile::Location CollectLocation() const;
    void ApplyLocation(const locfile::ReadResult& read);

    // The file dialogs, started in the locations folder.
    std::string RunOpenDialog();
    std::string RunSaveDialog();
};

// Refuses what a location file could not give back: "<", ">", line breaks, a leading quote. An
// unmatched double quote, and with names the word "NONE", leave the text unacceptable but
// editable. For the edits where titles, names and link texts are typed.
class LocationTextValidator : public QValidator {
public:
    explicit LocationTextValidator(bool isName, QObject* parent = nullptr)
        : QValidator(parent), isName_(isName) {}
    State validate(QString& input, int& pos) const override;

private:
    bool isName_;
};

extern TFormFile* FormFile;
