// Data/Opinion.dat from memory: a foreign or damaged file gives no opinion, what is read stays within
// its bound, is written again as the same, and judges any message with a verdict between 0 and 1.
#include <algorithm>
#include <vector>

#include "FuzzSupport.h"
#include "Unit_Opinion.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);
    TOpinion O;
    if (!DecodeOpinion(In, O)) {
        OSTREL_REQUIRE(O.Size() == 0 && !O.Ready());
        return 0;
    }
    OSTREL_REQUIRE(O.Size() <= MaxOpinionTokens);
    const std::string Bytes = EncodeOpinion(O);
    TOpinion Back;
    OSTREL_REQUIRE(DecodeOpinion(Bytes, Back));
    OSTREL_REQUIRE(EncodeOpinion(Back) == Bytes);

    // The tokens the file names, and a few it does not, as one message.
    std::vector<TToken> Tokens;
    for (const auto& [T, C] : O.Table())
        if (Tokens.size() < 200)
            Tokens.push_back(T);
    for (TToken T : {0u, 1u, 0xffffffffu})
        Tokens.push_back(T);
    std::sort(Tokens.begin(), Tokens.end());
    Tokens.erase(std::unique(Tokens.begin(), Tokens.end()), Tokens.end());
    const TVerdict V = O.Judge(Tokens);
    OSTREL_REQUIRE(V.Spamminess >= 0 && V.Spamminess <= 1);
    OSTREL_REQUIRE(V.Ready == O.Ready());
    OSTREL_REQUIRE(!(V.LooksWanted() && V.LooksSpam()));

    // Learning and unlearning the same message leaves the counts as they were (short of the ceiling,
    // where counting stops).
    O.Learn(Tokens, true, 5);
    O.Unlearn(Tokens, true);
    if (Back.SpamMessages() < UINT32_MAX)
        OSTREL_REQUIRE(O.SpamMessages() == Back.SpamMessages());
    return 0;
}
