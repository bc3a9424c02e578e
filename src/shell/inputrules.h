// The input paths the toolkit gives every window (the wheel, Enter, Escape, the close box, the
// focus moving on when a control hides), held to what the windows' own controls do, for every
// window of the program in one place.
#pragma once

#include <QString>

class QAbstractButton;
class QComboBox;
class QWidget;

namespace inputrules {

// Puts the rules in force for every widget of the application (once; later calls do nothing):
// - a drop-down list, number, date or time field or track bar changes by the wheel only while it
//   has the focus (given by a click or Tab); otherwise the wheel goes to what lies beneath, and
//   the wheel never gives such a control the focus;
// - no push button is pressed by Enter pressed elsewhere in its window, except a window's own
//   default button (one made so explicitly); Enter in an editable list adds no item to it;
// - a control that hides while it holds the focus leaves the focus with its window, not with
//   the next control (where the next key typed would replace a selected text);
// - Escape and the close box of a window given a closing button (CloseWith) press that button.
void Install();

// Escape and the close box of `window` press `button`, the window's own way out; while the
// button is disabled or hidden (the window is busy) they go to the window's own close guard as
// before. With no button they do nothing at all. A window closed by the program itself
// (close(), hide()) is not affected.
void CloseWith(QWidget* window, QAbstractButton* button);

// Shows text in a list: as its item when it has one, so that the list's own navigation (keys,
// wheel) goes on from the item shown; else as the text alone, with no item selected.
void ShowInList(QComboBox* combo, const QString& text);

}  // namespace inputrules
