// Reply and forward prefixes removed from subjects.
#include <gtest/gtest.h>

#include "Unit_SubjectText.h"

using namespace ostrel;

TEST(MakeSubjectText, Prefixes)
{
    struct Row { const char* Subject; const char* Text; };
    const Row Rows[] = {
        {"Re: Re: Re: Hi", "Re: Hi"},          // at most two plain reply prefixes
        {"RE: hi", "hi"},
        {"re: re: x", "x"},
        {"Re:hi", "Re:hi"},                    // no space, no prefix
        {" Re: hi", " Re: hi"},                // a leading space protects it
        {"", ""},
        {"Re: ", ""},
        {"Re[2]: hi", "hi"},
        {"Re[3]: Re[2]: hi", "hi"},
        {"RE[3]: re[2]: re[1]: hi", "re[1]: hi"},  // two numbered prefixes at most
        {"Re[2] about: x: y", "x: y"},        // cut at the first ": " of the text
        {"Re[2]", "Re[2]"},
        {"Re[2]:x", "Re[2]:x"},
        {"Fw: Fw: x", "Fw: x"},
        {"FWD: x", "x"},
        {"Fwd:x", "Fwd:x"},
        {"Re: Re[2]: Fw: Fwd: x", "x"},
        {"Re[4]: Re: x", "Re: x"},            // plain replies are only looked for first
        {"Fwd: Re: x", "Re: x"},
        {"Re: Fwd: x", "x"},
        {"Fw: Fwd: Fw: x", "Fw: x"},
        {"\xD0\xE5: x", "\xD0\xE5: x"},       // Cyrillic "Re" is not a prefix
    };
    for (const Row& r : Rows)
        EXPECT_EQ(MakeSubjectText(r.Subject), r.Text) << "subject: " << r.Subject;
}
