#include "shell/startup.h"

#include <cxxabi.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cstdlib>
#include <exception>
#include <functional>
#include <typeinfo>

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
#include "shell/inputrules.h"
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
    std::string name;        // the class of the object built, not a name given here
    QPointer<QWidget> form;  // the splash may free itself
    std::function<void()> destroy;
};
std::vector<Created> g_created;

std::string ClassName(const QWidget& form) {
    const char* mangled = typeid(form).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : mangled;
    std::free(plain);
    return name;
}

template <typename Form>
void Register(Form** global, std::function<void()> destroy) {
    g_created.push_back({ClassName(**global), *global, std::move(destroy)});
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
void Make(Form** global) {
    *global = new Form(nullptr);
    Register(global, Destroyer(global));
}

// A form of the main group: its constructor stores itself into its global as its first statement,
// so its own creation code (and whatever that calls) may already reach it through the global.
template <typename Form>
void MakeOwned(Form** global) {
    try {
        new Form(nullptr);
    } catch (...) {
        *global = nullptr;  // it published a form that never came to be
        throw;
    }
    Register(global, Destroyer(global));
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
    // Every window, and every control made later, follows the same input rules.
    inputrules::Install();
    Make<TFormFixWin>(&FormFixWin);
    Make<TFormComponents>(&FormComponents);
    Make<TFormAbout>(&FormAbout);
    Make<TFormSettings>(&FormSettings);
    Make<TFormIOLog>(&FormIOLog);
    Make<TFormLog>(&FormLog);
    Make<TFormSplash>(&FormSplash);
    FormSplash->show();
    FormSplash->repaint();
    QApplication::processEvents();
    MakeOwned<TFormKVR>(&FormKVR);
    MakeOwned<TFormComms>(&FormComms);
    MakeOwned<TFormDefine>(&FormDefine);
    MakeOwned<TFormOldLogs>(&FormOldLogs);
    MakeOwned<TFormFile>(&FormFile);
    MakeOwned<TFormQuery>(&FormQuery);
    MakeOwned<TFormSerialFail>(&FormSerialFail);
    MakeOwned<TFormResizeDisplay>(&FormResizeDisplay);
    MakeOwned<TFormEthernetFail>(&FormEthernetFail);
    MakeOwned<TFormIPconnect>(&FormIPconnect);
    MakeOwned<TFormActivity>(&FormActivity);
    MakeOwned<TFormSequencedUpload>(&FormSequencedUpload);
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

std::vector<QWidget*> CreatedForms() {
    std::vector<QWidget*> forms;
    for (const Created& c : g_created) forms.push_back(c.form.data());
    return forms;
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
