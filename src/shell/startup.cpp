#include "shell/startup.h"

#include <QApplication>
#include <QWidget>
#include <cstring>
#include <exception>
#include <functional>
#include <new>

#include "link/unitcomms.h"
#include "link/unitethernetfail.h"
#include "link/unitipconnect.h"
#include "link/unitquery.h"
#include "link/unitserialfail.h"
#include "locations/unitcomponents.h"
#include "locations/unitdefine.h"
#include "locations/unitdisplayresize.h"
#include "locations/unitfile.h"
#include "locations/unitkvrmain.h"
#include "platform/prompter.h"
#include "shell/unitabout.h"
#include "shell/unitfixwin.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"
#include "shell/unitoldlogs.h"
#include "shell/unitsettings.h"
#include "shell/unitsplash.h"
#include "upload/unitactivitysummary.h"
#include "upload/unitsequencedupload.h"

namespace {

struct Created {
    std::string name;
    std::function<void()> destroy;
};
std::vector<Created> g_created;

void Register(const char* name, std::function<void()> destroy) {
    g_created.push_back({name, std::move(destroy)});
}

template <typename Form>
std::function<void()> Destroyer(Form** global) {
    return [global] {
        Form* form = *global;
        delete form;
        *global = nullptr;
    };
}

// An early form: stored into its global as soon as it is built, so later forms may use it; its
// own creation code works on itself, never through the global.
template <typename Form>
void Make(Form** global, const char* name) {
    *global = new Form(nullptr);
    Register(name, Destroyer(global));
}

// A form of the main group: its global is set before its constructor runs, so its own creation
// code (and whatever that calls) may already reach it through the global.
template <typename Form>
void MakeOwned(Form** global, const char* name) {
    // Zeroed, so a control not built yet reads as absent rather than as garbage.
    void* memory = ::operator new(sizeof(Form));
    std::memset(memory, 0, sizeof(Form));
    *global = static_cast<Form*>(memory);
    try {
        new (memory) Form(nullptr);
    } catch (...) {
        *global = nullptr;
        ::operator delete(memory);
        throw;
    }
    Register(name, Destroyer(global));
}

// Closing the main window ends the message loop, even while other windows (the logs, say) are
// still open. The close may ask the user first (in a loop of its own), so the loop is left when
// the window actually goes, not when the close is asked for; minimising is not going.
class MainWindowCloseWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous() &&
            !static_cast<QWidget*>(watched)->isVisible())
            QCoreApplication::quit();
        return false;
    }
};

}  // namespace

void CreateForms() {
    Make<TFormFixWin>(&FormFixWin, "TFormFixWin");
    Make<TFormComponents>(&FormComponents, "TFormComponents");
    Make<TFormAbout>(&FormAbout, "TFormAbout");
    Make<TFormSettings>(&FormSettings, "TFormSettings");
    Make<TFormIOLog>(&FormIOLog, "TFormIOLog");
    Make<TFormLog>(&FormLog, "TFormLog");
    Make<TFormSplash>(&FormSplash, "TFormSplash");
    FormSplash->show();
    FormSplash->repaint();
    QApplication::processEvents();
    MakeOwned<TFormKVR>(&FormKVR, "TFormKVR");
    MakeOwned<TFormComms>(&FormComms, "TFormComms");
    MakeOwned<TFormDefine>(&FormDefine, "TFormDefine");
    MakeOwned<TFormOldLogs>(&FormOldLogs, "TFormOldLogs");
    MakeOwned<TFormFile>(&FormFile, "TFormFile");
    MakeOwned<TFormQuery>(&FormQuery, "TFormQuery");
    MakeOwned<TFormSerialFail>(&FormSerialFail, "TFormSerialFail");
    MakeOwned<TFormResizeDisplay>(&FormResizeDisplay, "TFormResizeDisplay");
    MakeOwned<TFormEthernetFail>(&FormEthernetFail, "TFormEthernetFail");
    MakeOwned<TFormIPconnect>(&FormIPconnect, "TFormIPconnect");
    MakeOwned<TFormActivity>(&FormActivity, "TFormActivity");
    MakeOwned<TFormSequencedUpload>(&FormSequencedUpload, "TFormSequencedUpload");
    FormKVR->installEventFilter(new MainWindowCloseWatch(FormKVR));
    FormKVR->show();
}

void DestroyForms() {
    while (!g_created.empty()) {
        Created last = std::move(g_created.back());
        g_created.pop_back();
        last.destroy();
    }
}

std::vector<std::string> CreatedFormNames() {
    std::vector<std::string> names;
    for (const Created& c : g_created) names.push_back(c.name);
    return names;
}

void ShowException(const std::string& message) {
    platform::Prompt().MessageBox(message, "Kavera", platform::MsgIcon::Error, platform::MbOk);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Kavera");
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("");
    }
    return false;
}
