/*
 * Turns fields into escaped text and back, and walks the lines of a file held in memory. Escaping
 * leaves no raw tab or line feed inside a field, so ForEachLine can cut at each line feed and
 * SplitFields at each tab before UnescapeField restores the bytes. The caller that writes a record
 * puts in the separating tabs and line feeds itself.
 */
#include "Unit_TabFields.h"

namespace ostrel {

void AppendEscapedField(std::string& Out, std::string_view Field)
{
    // Runs without a byte to escape (nearly every field) go in whole.
    std::size_t Run = 0;
    for (std::size_t i = 0; i < Field.size(); ++i) {
        std::string_view Escaped;
        switch (Field[i]) {
        case '\\': Escaped = "\\\\"; break;
        case '\t': Escaped = "\\t"; break;
        case '\n': Escaped = "\\n"; break;
        case '\r': Escaped = "\\r"; break;
        default: continue;
        }
        // For a, tab, b the tab at i = 1 sends out "a" and then the escape; Run becomes 2, and "b"
        // follows after the loop.
        Out.append(Field.substr(Run, i - Run));
        Out.append(Escaped);
        Run = i + 1;
    }
    Out.append(Field.substr(Run));
}

bool UnescapeField(std::string_view Field, std::string& Out)
{
    // Out is filled as the field is read, so after a false return it may hold the beginning of the
    // field.
    Out.clear();
    for (std::size_t i = 0; i < Field.size(); ++i) {
        if (Field[i] != '\\') {
            Out += Field[i];
            continue;
        }
        if (++i == Field.size())
            return false;
        switch (Field[i]) {
        case '\\': Out += '\\'; break;
        case 't': Out += '\t'; break;
        case 'n': Out += '\n'; break;
        case 'r': Out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

bool SplitFields(std::string_view Line, std::string* Fields, std::size_t Count)
{
    for (std::size_t i = 0; i < Count; ++i) {
        const auto Tab = Line.find('\t');
        const bool Last = i + 1 == Count;
        // Each field but the last needs a tab after it and the last must have none, so too few and
        // too many fields both fail here.
        if ((Tab == std::string_view::npos) != Last)
            return false;
        const std::string_view Field = Last ? Line : Line.substr(0, Tab);
        // A raw CR is never written (it is escaped): such a line is better skipped than half believed.
        if (Field.find('\r') != std::string_view::npos || !UnescapeField(Field, Fields[i]) || Fields[i].empty())
            return false;
        if (!Last)
            Line.remove_prefix(Tab + 1);
    }
    return true;
}

bool ForEachLine(std::string_view Bytes, std::string_view FirstLine, const std::function<void(std::string_view)>& Line)
{
    const auto End = Bytes.find('\n');
    if (End == std::string_view::npos || Bytes.substr(0, End) != FirstLine)
        return false;
    Bytes.remove_prefix(End + 1);
    for (auto Next = Bytes.find('\n'); Next != std::string_view::npos; Next = Bytes.find('\n')) {
        Line(Bytes.substr(0, Next));
        Bytes.remove_prefix(Next + 1);
    }
    return true;
}

}  // namespace ostrel
