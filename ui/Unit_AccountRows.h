// The account rows of the options dialog as a screen reader sees them.
//
// Qt's own rows of a list offer one action, "Toggle", and make it a selection switch: on a list where one
// row is always selected it neither ticks nor unticks anything, so an account could not be switched on
// or off without a mouse. These rows tick their box instead, exactly as a click on it does.
#pragma once

class QListWidget;

namespace ostrel {

// From now on, List (and no other widget) reaches the accessibility bridge through these rows. Call it
// before anything has asked the bridge about List.
void UseAccountRowsFor(QListWidget* List);

}  // namespace ostrel
