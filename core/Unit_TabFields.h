// Fields of the tab-separated text files Ostrel keeps beside the classic data files (the recycle bin's
// index, the reasons): a backslash, tab, CR and LF in a field are written as \\, \t, \r and \n, so that
// one record is one line whatever the text holds.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ostrel {

// Appends Field to Out with those four characters escaped.
void AppendEscapedField(std::string& Out, std::string_view Field);

// The field back; false for an escape the writer never makes (or a lone backslash at the end).
bool UnescapeField(std::string_view Field, std::string& Out);

// Exactly Count tab-separated fields of Line, each unescaped into Fields[0..Count) and none empty.
// False for a line we did not write: another number of fields, a raw CR, a bad escape, an empty field.
bool SplitFields(std::string_view Line, std::string* Fields, std::size_t Count);

// Calls Line for every whole line after the first, when the first line is FirstLine; a last line
// without its line feed may have been cut short and is left out. False (and no call) when the first
// line is another: the file is not ours, or is damaged.
bool ForEachLine(std::string_view Bytes, std::string_view FirstLine, const std::function<void(std::string_view)>& Line);

}  // namespace ostrel
