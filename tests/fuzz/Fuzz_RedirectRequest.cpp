// What any local program may send to a sign-in's loopback port: read within its bound, and only a GET
// of "/" with its query ever counts as the redirect.
#include <QByteArrayView>

#include "FuzzSupport.h"
#include "Unit_RedirectRequest.h"

using namespace ostrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::string_view In = fuzz::Input(Data, Size);
    const QByteArrayView Bytes(In.data(), static_cast<qsizetype>(In.size()));
    const TRedirectRequest R = ReadRedirectRequest(Bytes);
    if (R.Kind == TRedirectRequest::Complete) {
        OSTREL_REQUIRE(Bytes.startsWith("GET /"));
        OSTREL_REQUIRE(Bytes.indexOf('\n') < MaxRedirectRequestBytes);
    }
    if (R.Kind == TRedirectRequest::Incomplete)
        OSTREL_REQUIRE(Bytes.size() < MaxRedirectRequestBytes && R.Query.isEmpty());
    // Fed byte by byte, as a slow sender delivers it, the verdict is the same once all is there, and
    // nothing before the end is taken for more than it is.
    for (qsizetype n = 0; n < Bytes.size() && n < 64; ++n)
        if (ReadRedirectRequest(Bytes.first(n)).Kind == TRedirectRequest::Complete)
            OSTREL_REQUIRE(R.Kind == TRedirectRequest::Complete || Bytes.size() > MaxRedirectRequestBytes);
    return 0;
}
