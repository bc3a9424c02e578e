// The input paths every window gets from the toolkit, walked over every control of every window
// the program creates: the wheel over a value control and Enter in a text field.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimeEdit>
#include <set>
#include <string>
#include <vector>

#include "link/unitserialfail.h"
#include "locations/unitdefine.h"
#include "locations/unitkvrmain.h"
#include "shell/startup.h"
#include "shell/unitabout.h"
#include "shell/unitsettings.h"
#include "support/app_fixture.h"
#include "support/input_events.h"

namespace {

std::string NameOf(const QWidget* w) {
    const std::string name = w->objectName().toStdString();
    return std::string(w->metaObject()->className()) + (name.empty() ? "" : " " + name) + " \"" +
           w->windowTitle().toStdString() + "\"";
}

bool StepsByWheel(const QWidget* w) {
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QSlider*>(w);
}

bool IsTextField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w);
}

// The controls of a window that `pick` accepts (not those of its child windows).
template <typename Pick>
std::vector<QWidget*> ControlsOf(QWidget* form, Pick pick) {
    std::vector<QWidget*> found;
    for (QWidget* w : form->findChildren<QWidget*>())
        if (w->window() == form && pick(w)) found.push_back(w);
    return found;
}

// Brings a control into view and makes it usable, as some state of its window would: the pages
// that hold it become current, and its hidden or disabled containers are shown and enabled.
void Reveal(QWidget* control) {
    std::vector<QWidget*> chain;
    for (QWidget* w = control; w && !w->isWindow(); w = w->parentWidget()) chain.push_back(w);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        QWidget* w = *it;
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) {
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentWidget(w);
            else
                stack->setCurrentWidget(w);
        }
        w->setEnabled(true);
        w->show();
    }
}

std::string ValueOf(const QWidget* control) {
    QString value;
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        value = QString::number(combo->currentIndex()) + " " + combo->currentText();
    else if (auto* field = qobject_cast<const QAbstractSpinBox*>(control))
        value = field->text();
    else if (auto* slider = qobject_cast<const QSlider*>(control))
        value = QString::number(slider->value());
    return value.toStdString();
}

class InputRulesTest : public AppFixture {
protected:
    // Every window the program made that is still there.
    static std::vector<QWidget*> Forms() {
        std::vector<QWidget*> forms;
        for (QWidget* form : CreatedForms())
            if (form) forms.push_back(form);
        return forms;
    }

    static void ShowActive(QWidget* form) {
        form->show();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form)) << NameOf(form);
    }

    static void PutAway(QWidget* form) {
        if (form != FormKVR) form->hide();
    }
};

// One notch either way over a list, number, date or time field or track bar that the user has
// not clicked or tabbed into leaves its value and the focus alone and goes to what lies beneath,
// in every window.
TEST_F(InputRulesTest, TheWheelStepsNoValueControlTheUserHasNotChosen) {
    std::set<const QWidget*> walked;
    for (QWidget* form : Forms()) {
        SCOPED_TRACE(NameOf(form));
        const std::vector<QWidget*> controls = ControlsOf(form, StepsByWheel);
        if (controls.empty()) continue;
        ASSERT_NO_FATAL_FAILURE(ShowActive(form));
        for (QWidget* control : controls) {
            SCOPED_TRACE(NameOf(control));
            Reveal(control);
            form->setFocus(Qt::OtherFocusReason);
            WheelCounter beneath;
            control->parentWidget()->installEventFilter(&beneath);
            const std::string before = ValueOf(control);
            WheelOver(control, -1);
            WheelOver(control, 1);
            EXPECT_EQ(ValueOf(control), before);
            EXPECT_FALSE(control->hasFocus());
            EXPECT_EQ(beneath.count, 2);
            walked.insert(control);
        }
        PutAway(form);
    }
    // The walk reached the kinds of control there are, in the windows that hold them.
    for (const QWidget* named : std::initializer_list<const QWidget*>{
             FormDefine->ComboBoxAddDisplayW, FormKVR->ComboBoxLineJust[0],
             FormKVR->DateTimePickerTime, FormKVR->DateTimePickerDate, FormKVR->TrackBarBrightness,
             FormKVR->ComboBoxSerialBaud, FormSettings->ComboBoxMaxQueues,
             FormSettings->ColorBoxText, FormSettings->TrackBarTSinterval})
        EXPECT_TRUE(walked.count(named)) << NameOf(named);
}

// Enter in a text field presses no button of its window: no handler runs, nothing is asked, the
// clipboard keeps what the user put there, and the window stays open.
TEST_F(InputRulesTest, EnterInATextFieldPressesNoButton) {
    QApplication::clipboard()->setText("the user's own");
    std::set<std::string> windows;
    for (QWidget* form : Forms()) {
        SCOPED_TRACE(NameOf(form));
        const std::vector<QWidget*> fields = ControlsOf(form, IsTextField);
        if (fields.empty()) continue;
        ASSERT_NO_FATAL_FAILURE(ShowActive(form));
        int pressed = 0;
        std::vector<QMetaObject::Connection> hooks;
        for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
            hooks.push_back(QObject::connect(b, &QAbstractButton::clicked, [&pressed, b] {
                ++pressed;
                ADD_FAILURE() << "pressed " << b->text().toStdString();
            }));
        for (QWidget* field : fields) {
            SCOPED_TRACE(NameOf(field));
            Reveal(field);
            field->setFocus(Qt::TabFocusReason);
            const size_t prompts = prompter->prompts.size();
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_EQ(pressed, 0);
            EXPECT_EQ(prompter->prompts.size(), prompts);
            EXPECT_EQ(QApplication::clipboard()->text(), "the user's own");
            EXPECT_TRUE(form->isVisible());
        }
        for (const auto& hook : hooks) QObject::disconnect(hook);
        windows.insert(form->metaObject()->className());
        PutAway(form);
    }
    for (const char* named : {"TFormLog", "TFormDefine", "TFormSettings", "TFormKVR"})
        EXPECT_TRUE(windows.count(named)) << named;
}

// A box whose only way on is its OK button keeps it as its default: Enter presses it.
TEST_F(InputRulesTest, EnterStillPressesAnExplicitDefaultButton) {
    for (QDialog* box : std::initializer_list<QDialog*>{FormAbout, FormSerialFail}) {
        SCOPED_TRACE(NameOf(box));
        ASSERT_NO_FATAL_FAILURE(ShowActive(box));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_FALSE(box->isVisible());
    }
}

// In the toolkit's own message boxes Enter still presses the button the user has tabbed to.
TEST_F(InputRulesTest, EnterInAMessageBoxPressesTheFocusedButton) {
    QMessageBox box(QMessageBox::Question, "Kavera", "Save?", QMessageBox::Yes | QMessageBox::No);
    ASSERT_NO_FATAL_FAILURE(ShowActive(&box));
    QAbstractButton* no = box.button(QMessageBox::No);
    no->setFocus(Qt::TabFocusReason);
    QTest::keyClick(no, Qt::Key_Return);
    EXPECT_EQ(box.clickedButton(), no);
}

}  // namespace
