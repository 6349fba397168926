// The one place where the program's Windows-1251 bytes meet Qt's Unicode strings. Every window and
// the address books' text formats go through these functions, so that a name typed into a dialog or
// read from a file comes back as the same bytes the data files hold, whatever the locale of the
// machine.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace ostrel {

// Windows-1251 bytes as Unicode. Every byte has a character, so nothing is lost: the one byte the
// code page leaves unassigned (0x98) becomes U+0098 and comes back as itself through ToAnsi.
QString FromAnsi(std::string_view Bytes);

// Unicode as Windows-1251 bytes; a character the code page does not have becomes "?".
std::string ToAnsi(const QString& Text);

// The first character of Text that the code page has no byte for, or an empty string when every
// character has one. The dialogs refuse such text instead of letting ToAnsi change it.
QString FirstNonAnsi(const QString& Text);

}  // namespace ostrel
