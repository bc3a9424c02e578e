/*
 * Lays out the body shared by the link-failure help dialogs at fixed pixel positions. A warning
 * icon and the intro sit at the top, then two bold headings, then one row of reason and resolution
 * labels for each entry. Below the last row comes a centred OK button that accepts the dialog. The
 * window is sized from the row count. It is then passed to FormFixWin, with AllowResize true only
 * for that call.
 */
#include "link/failurehelp.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#include "shell/unitfixwin.h"

namespace {

constexpr int ReasonLeft = 16;
constexpr int ReasonWidth = 210;
constexpr int ResolutionLeft = 236;
constexpr int ResolutionWidth = 380;
constexpr int FirstRowTop = 100;
constexpr int RowHeight = 40;

QLabel* Text(const char* text, QWidget* parent, int x, int y, int w, int h, bool bold = false) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps the reason strings from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(x, y, w, h);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

}  // namespace

FailureHelpDialog::FailureHelpDialog(QWidget* parent, const char* caption,
                                     const std::vector<FailureReason>& reasons)
    : QDialog(parent) {
    setWindowTitle(caption);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    setPalette(pal);
    setAutoFillBackground(true);

    ImageWarning = new TImage(this);
    ImageWarning->move(16, 16);
    ImageWarning->SetPicture(
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48).toImage());
    LabelIntro = Text(
        "The display has failed to respond . There can be many reasons for this. The most common "
        "are:",
        this, 80, 20, ResolutionLeft + ResolutionWidth - 80, 48);
    LabelReasonHeading = Text("Reason", this, ReasonLeft, 76, ReasonWidth, 20, true);
    LabelResolutionHeading =
        Text("Suggested resolution", this, ResolutionLeft, 76, ResolutionWidth, 20, true);
    int y = FirstRowTop;
    for (const FailureReason& r : reasons) {
        // Each row is 40 pixels tall and its labels 36, leaving a 4-pixel gap. Three reasons fill
        // y from 100 to 220, so the button sits at 228.
        ReasonLabels.push_back(Text(r.reason, this, ReasonLeft, y, ReasonWidth, RowHeight - 4));
        ResolutionLabels.push_back(
            Text(r.resolution, this, ResolutionLeft, y, ResolutionWidth, RowHeight - 4));
        y += RowHeight;
    }
    ButtonOK = new QPushButton("OK", this);
    // Centred in the 632-pixel window: 632 / 2 - 37 = 279, about half the button's 75-pixel width
    // left of centre.
    ButtonOK->setGeometry((ResolutionLeft + ResolutionWidth + 16) / 2 - 37, y + 8, 75, 25);
    ButtonOK->setDefault(true);
    connect(ButtonOK, &QPushButton::clicked, this, &FailureHelpDialog::ButtonOKClick);
    // Three reasons give a height of 228 + 25 + 16 = 269.
    resize(ResolutionLeft + ResolutionWidth + 16, y + 8 + 25 + 16);
    // Set back to false right after the fitting, so FormCanResize reports true only during
    // FixForm.
    AllowResize = true;
    // When FormFixWin is null the dialog keeps the size set above.
    if (FormFixWin) FormFixWin->FixForm(this);
    AllowResize = false;
}

void FailureHelpDialog::ButtonOKClick() {
    accept();
}
