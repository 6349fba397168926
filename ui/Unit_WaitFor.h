// Work that may take seconds, done on a thread of its own while the window that asked for it waits
// and still paints: a server's check, an address book of a hundred thousand cards. The work must not
// touch widgets or anything the UI thread uses meanwhile.
#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace ostrel {

// Runs Work on its own thread and returns once it ended; user input is held back meanwhile. With
// Parent, a progress window with Label (objectName "ProgressWait") shows once the work has taken
// ShowAfterMs.
void WaitFor(const std::function<void()>& Work, QWidget* Parent = nullptr, const QString& Label = {},
             int ShowAfterMs = 400);

}  // namespace ostrel
