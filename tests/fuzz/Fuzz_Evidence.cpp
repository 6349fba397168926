// Authentication-Results values and Message-ID lists as a sender may write them: read in bounded time
// and space, and never taken as evidence on their own.
#include <algorithm>

#include "FuzzSupport.h"
#include "Unit_Evidence.h"
#include "Unit_HeaderTokens.h"
#include "Unit_Headers.h"
#include "Unit_Text.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);
    const TAuthResults R = ParseAuthenticationResults(In);
    OSTREL_REQUIRE(R.Results.size() <= 32);
    for (const TAuthResult& Res : R.Results)
        OSTREL_REQUIRE(!Res.Method.empty() && !Res.Result.empty() && Res.Method == LowerCase(Res.Method));

    std::vector<std::string> Ids;
    ParseMessageIds(In, Ids, 100);
    OSTREL_REQUIRE(Ids.size() <= 100);
    for (const std::string& Id : Ids)
        OSTREL_REQUIRE(!Id.empty() && Id.size() <= MaxMessageIdBytes && Id.find('>') == std::string::npos);

    // A stranger whose header is all this input: no Message-ID the user has and no white list, so
    // nothing in it can make it look wanted, whatever it claims.
    TSharedState S;
    S.Wanted.Enabled = true;
    S.Wanted.FreeMailUsable = true;
    S.Wanted.LearnedAuthServ["Home"] = R.AuthServId.empty() ? "mx.example" : R.AuthServId;
    TMyMessage M;
    M.Account = "Home";
    M.From.Address = "x@" + std::string(In.substr(0, 64));
    M.Cites = Ids;
    M.AuthResults = {std::string(In), std::string(In)};
    OSTREL_REQUIRE(FindEvidence(S, M).Kind == TEvidenceKind::None);

    // The same bytes as a header block for the second opinion: bounded, sorted tokens, and no opinion
    // from an untrained table.
    TMyMessage H;
    ParseHeaderBlock(In, H);
    H.SubjectText = H.Subject;
    H.Tokens = HeaderTokens(H, In);
    OSTREL_REQUIRE(!H.Tokens.empty() && H.Tokens.size() <= MaxTokensPerMessage);
    OSTREL_REQUIRE(std::is_sorted(H.Tokens.begin(), H.Tokens.end()));
    OSTREL_REQUIRE(std::adjacent_find(H.Tokens.begin(), H.Tokens.end()) == H.Tokens.end());
    H.ListId = "list.example";
    S.Wanted.ListIds.Add("list.example");
    OSTREL_REQUIRE(FindEvidence(S, H).Kind == TEvidenceKind::None);
    return 0;
}
