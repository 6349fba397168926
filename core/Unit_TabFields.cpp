#include "Unit_TabFields.h"

namespace ostrel {

void AppendEscapedField(std::string& Out, std::string_view Field)
{
    for (char C : Field) {
        switch (C) {
        case '\\': Out += "\\\\"; break;
        case '\t': Out += "\\t"; break;
        case '\n': Out += "\\n"; break;
        case '\r': Out += "\\r"; break;
        default: Out += C;
        }
    }
}

bool UnescapeField(std::string_view Field, std::string& Out)
{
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

}  // namespace ostrel
