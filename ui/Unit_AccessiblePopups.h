// Open menus among the application's children for assistive tools. A menu reports the application as
// its parent, but Qt leaves popup windows out of the application's children, so a screen reader or a
// test tool that searches the tree from the application cannot find an open context menu's entries.
#pragma once

namespace ostrel {

// Takes effect for the application's accessible interface made after the call: call it before the
// event loop starts, when the accessibility bridge first asks for the application.
void ListOpenMenusAmongApplicationChildren();

}  // namespace ostrel
