// Quick Validate: every addressed display of the location is connected and disconnected in turn,
// each one that does not answer is reported, and a summary ends the run.
#include <QAction>
#include <QApplication>
#include <QStyle>

#include "link/quickvalidate.h"
#include "link/unitcomms.h"
#include "locations/unitkvrmain.h"
#include "platform/prompter.h"
#include "shell/timage.h"

using platform::MsgIcon;

void TFormKVR::CreateQuickValidatePanel() {
    GroupBoxQuickValidate = new QGroupBox(ClientArea);
    GroupBoxQuickValidate->setGeometry(20, 72, 300, 56);
    GroupBoxQuickValidate->setAutoFillBackground(true);
    ImageQV = new TImage(GroupBoxQuickValidate);
    ImageQV->move(12, 12);
    ImageQV->SetPicture(
        QApplication::style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32).toImage());
    LabelQV = new QLabel("Quick Validation in progress...", GroupBoxQuickValidate);
    LabelQV->setTextFormat(Qt::PlainText);
    LabelQV->setGeometry(56, 18, 230, 20);
    GroupBoxQuickValidate->hide();
    Validate1->setStatusTip("Quick validation of location.");
    connect(Validate1, &QAction::triggered, this, [this] { Validate1Click(); });
}

void TFormKVR::Validate1Click() {
    if (quickvalidate::AsksFirst(Displays, HighestDisplay) &&
        platform::Prompt().MessageBox(quickvalidate::EthernetQuestion, "Warning", MsgIcon::Warning,
                                      platform::MbYes | platform::MbNo) != platform::MbYes)
        return;
    // An open panel is closed first: its fields must never be copied into whichever display
    // the run has selected when a time-out closes the panels.
    CloseDialogs();
    QuickValidateMode = true;
    GroupBoxQuickValidate->show();
    GroupBoxQuickValidate->raise();
    GroupBoxQuickValidate->repaint();
    bool allAnswered = true;
    bool anyDisplay = false;
    for (int i = 0; i <= HighestDisplay && i < MaxDisplays; ++i) {
        display& d = Displays[size_t(i)];
        if (!d.HasAddress) continue;
        anyDisplay = true;
        SelectedDisplay = i;
        ConnectDisplay();
        // A display that answered counts, even when its reported size was then refused.
        const bool answered = ConnectAnswered;
        // Whatever share the display holds now goes, once: also one it held before the run.
        FormComms->ReleaseDisplayLink(i);
        d.Connected = false;
        if (!answered) {
            allAnswered = false;
            platform::Prompt().MessageBox(quickvalidate::FailureText(d), "Warning",
                                          MsgIcon::Warning, platform::MbOk);
        }
    }
    if (!anyDisplay)
        platform::Prompt().MessageBox(quickvalidate::NoDisplays, "Information",
                                      MsgIcon::Information, platform::MbOk);
    else if (allAnswered)
        platform::Prompt().MessageBox(quickvalidate::AllOk, "Information", MsgIcon::Information,
                                      platform::MbOk);
    else
        platform::Prompt().MessageBox(quickvalidate::SomeFailed, "Warning", MsgIcon::Warning,
                                      platform::MbOk);
    GroupBoxQuickValidate->hide();
    // The quick read settings and the silent opens end with the run.
    QuickValidateMode = false;
    RedrawAllDisplays();
}
