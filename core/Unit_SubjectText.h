// A subject without its reply and forward prefixes: what the word table learns and judges.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// Up to two "Re: ", up to two numbered "Re[n]:" prefixes (cut at the first ": " of the text), then one
// "Fw: " and one "Fwd: ", in that fixed order, compared without regard to case. Nothing else changes:
// no trimming, no change of case. Pure; safe on any thread.
std::string MakeSubjectText(std::string_view Subject);

}  // namespace ostrel
