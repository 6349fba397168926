// Data/Wanted.dat, Data/Facts.dat and the free-mail list from memory: nothing read grows past its
// bounds, and what is read is written again and read back as the very same.
#include <algorithm>

#include "FuzzSupport.h"
#include "Unit_FactsFile.h"
#include "Unit_Wanted.h"

using namespace ostrel;

namespace {

// Each call builds the same three messages afresh, with equal accounts and UIDs, so that facts
// written from one list find their messages in another and the two can be compared index by index.
TMessageList Messages()
{
    TMessageList L;
    for (const char* Uid : {"1", "2", "3"}) {
        auto M = std::make_unique<TMyMessage>();
        M->Account = "Home";
        M->UID = Uid;
        // True for "1" and "3", false for "2", so that a stored mark can meet a message of either
        // kind.
        M->DelIt = Uid[0] != '2';
        L.push_back(std::move(M));
    }
    return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);

    TWantedState W;
    if (DecodeWanted(In, W)) {
        OSTREL_REQUIRE(W.KnownIds.Size() <= MaxKnownIds);
        for (const std::string& Id : W.KnownIds.InOrder())
            OSTREL_REQUIRE(!Id.empty() && Id.size() <= MaxKnownIdBytes && W.KnownIds.Contains(Id));
        // Starts empty, so whatever it holds afterwards comes from the encoded bytes alone.
        TWantedState Back;
        OSTREL_REQUIRE(DecodeWanted(EncodeWanted(W), Back));
        OSTREL_REQUIRE(Back.KnownIds.InOrder() == W.KnownIds.InOrder());
        OSTREL_REQUIRE(Back.LearnedAuthServ == W.LearnedAuthServ);
        OSTREL_REQUIRE(Back.ProgramBlack.InOrder() == W.ProgramBlack.InOrder());
        OSTREL_REQUIRE(Back.SentIds.InOrder() == W.SentIds.InOrder());
        OSTREL_REQUIRE(Back.ListIds.InOrder() == W.ListIds.InOrder() && W.ListIds.Size() <= MaxKnownLists);
    } else {
        // A refused file must not leave half of its ids behind in the state.
        OSTREL_REQUIRE(W.KnownIds.Size() == 0 && W.LearnedAuthServ.empty());
    }

    TMessageList L = Messages();
    TMessageList* const Lists[] = {&L};
    if (DecodeFacts(In, Lists, 1)) {
        // Message "2" starts with DelIt false, so it may carry a user's mark only if decoding set
        // DelIt as well.
        for (const auto& M : L)
            OSTREL_REQUIRE(!M->UserMarked || M->DelIt);
        const std::string Again = EncodeFacts(L, {}, {});
        // Fresh messages rather than L again: facts left over from the first decoding would hide a
        // field that EncodeFacts dropped.
        TMessageList Copy = Messages();
        TMessageList* const CopyLists[] = {&Copy};
        OSTREL_REQUIRE(DecodeFacts(Again, CopyLists, 1));
        for (std::size_t i = 0; i < L.size(); ++i) {
            OSTREL_REQUIRE(Copy[i]->UserMarked == L[i]->UserMarked);
            OSTREL_REQUIRE(Copy[i]->Evidence.Kind == L[i]->Evidence.Kind);
            OSTREL_REQUIRE(Copy[i]->Evidence.KeptOut == L[i]->Evidence.KeptOut);
            OSTREL_REQUIRE(Copy[i]->ListId == L[i]->ListId && Copy[i]->Trained == L[i]->Trained);
            OSTREL_REQUIRE(Copy[i]->Cites == L[i]->Cites && L[i]->Cites.size() <= MaxKeptCites);
            OSTREL_REQUIRE(Copy[i]->Tokens == L[i]->Tokens && L[i]->Tokens.size() <= MaxKeptTokens);
            // The order has to hold for any input, even one whose stored tokens are unsorted.
            OSTREL_REQUIRE(std::is_sorted(L[i]->Tokens.begin(), L[i]->Tokens.end()));
        }
    }

    std::set<std::string, std::less<>> Domains;
    if (!DecodeFreeMailList(In, Domains))
        OSTREL_REQUIRE(Domains.empty());
    return 0;
}
