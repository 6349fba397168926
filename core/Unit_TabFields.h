// Fields of the tab-separated text files Ostrel keeps beside the classic data files (the recycle bin's
// index, the reasons): a backslash, tab, CR and LF in a field are written as \\, \t, \r and \n, so that
// one record is one line whatever the text holds.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// Appends Field to Out with those four characters escaped.
void AppendEscapedField(std::string& Out, std::string_view Field);

// The field back; false for an escape the writer never makes (or a lone backslash at the end).
bool UnescapeField(std::string_view Field, std::string& Out);

}  // namespace ostrel
