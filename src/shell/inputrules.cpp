#include "shell/inputrules.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace inputrules {

namespace {

// The window property that names its closing button (a null object: Escape and the close box
// do nothing).
constexpr const char* ClosingButton = "kaveraClosingButton";

// A control whose value the wheel steps: a drop-down list, a number, date or time field, a track
// bar. Scroll bars are not: the wheel is theirs.
bool StepsByWheel(const QObject* o) {
    return qobject_cast<const QComboBox*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
           qobject_cast<const QSlider*>(o);
}

bool Usable(const QAbstractButton* button) {
    return button->isEnabled() && button->isVisible();
}

void PressIfUsable(QAbstractButton* button) {
    if (button && Usable(button)) button->click();
}

class InputRules : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Polish:
                Polish(watched);
                return false;
            case QEvent::Wheel:
                if (!StepsByWheel(watched) || static_cast<QWidget*>(watched)->hasFocus())
                    return false;
                event->ignore();  // offered to the parents in turn
                return true;
            case QEvent::Hide:
                if (watched->isWidgetType() && !event->spontaneous())
                    KeepFocusOffHidden(static_cast<QWidget*>(watched));
                return false;
            case QEvent::KeyPress:
                return Escape(watched, static_cast<QKeyEvent*>(event));
            case QEvent::Close:
                return CloseBox(watched, event);
            default:
                return false;
        }
    }

private:
    // Every widget is polished before it is first shown, whenever it was made.
    static void Polish(QObject* watched) {
        if (StepsByWheel(watched)) {
            // The wheel would give it the focus, and with it the next notch.
            auto* control = static_cast<QWidget*>(watched);
            const int wheelOnly = Qt::WheelFocus & ~Qt::StrongFocus;
            control->setFocusPolicy(Qt::FocusPolicy(control->focusPolicy() & ~wheelOnly));
            if (auto* combo = qobject_cast<QComboBox*>(watched))
                combo->setInsertPolicy(QComboBox::NoInsert);
        } else if (auto* button = qobject_cast<QPushButton*>(watched)) {
            // In a dialog every button would otherwise be pressed by Enter in a text field once
            // it had been the first or the last focused; an explicit default keeps its place.
            // The toolkit's own boxes (message boxes, file dialogs) keep their buttons as they
            // are: there Enter presses the button the user has tabbed to.
            if (!qobject_cast<QDialogButtonBox*>(button->parentWidget()))
                button->setAutoDefault(false);
        }
    }

    // Hiding a control that holds the focus hands the focus to the next control in the tab
    // order, which selects a text field's whole text; the window itself takes it instead.
    static void KeepFocusOffHidden(QWidget* hidden) {
        if (hidden->isWindow()) return;
        QWidget* window = hidden->window();
        // A window going away keeps its focus control for when it is shown again.
        if (!window->isVisible()) return;
        QWidget* focus = window->focusWidget();
        if (focus && (focus == hidden || hidden->isAncestorOf(focus)))
            window->setFocus(Qt::OtherFocusReason);
    }

    static bool HasClosingRule(const QObject* o) {
        return o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow() &&
               o->property(ClosingButton).isValid();
    }

    static QAbstractButton* ClosingButtonOf(const QObject* window) {
        return qobject_cast<QAbstractButton*>(window->property(ClosingButton).value<QObject*>());
    }

    // A window whose closing button is disabled for now (while it is busy) guards its own close.
    static bool GuardsItself(const QObject* window) {
        const QAbstractButton* button = ClosingButtonOf(window);
        return button && !Usable(button);
    }

    // Escape that no control of the window took reaches the window itself.
    static bool Escape(QObject* watched, QKeyEvent* key) {
        if (!HasClosingRule(watched) || !key->matches(QKeySequence::Cancel) ||
            GuardsItself(watched))
            return false;
        PressIfUsable(ClosingButtonOf(watched));
        key->accept();
        return true;
    }

    // The close box (or the window manager's close) comes as a spontaneous close; the program's
    // own close() does not. The button runs once the close in hand is over, so that a button
    // whose handler closes the window may do so.
    static bool CloseBox(QObject* watched, QEvent* event) {
        if (!event->spontaneous() || !HasClosingRule(watched) || GuardsItself(watched))
            return false;
        event->ignore();
        QPointer<QAbstractButton> button = ClosingButtonOf(watched);
        if (button) QTimer::singleShot(0, button, [button] { PressIfUsable(button); });
        return true;
    }
};

}  // namespace

void Install() {
    static QPointer<InputRules> rules;
    if (rules || !qApp) return;
    rules = new InputRules(qApp);
    qApp->installEventFilter(rules);
}

void CloseWith(QWidget* window, QAbstractButton* button) {
    window->setProperty(ClosingButton, QVariant::fromValue(static_cast<QObject*>(button)));
}

void ShowInList(QComboBox* combo, const QString& text) {
    const int item = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (item >= 0) {
        combo->setCurrentIndex(item);
        return;
    }
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->setEditText(text);
}

}  // namespace inputrules
