// The rows of the status window: one per account of the run, in the order of their first report.
// Guarded by the state's StatusLock; the window reads them under the same lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Unit_Pop3.h"

namespace ostrel {

// How a session's connection was protected, once it was known.
enum class TConnectionSecurity { Unknown, Encrypted, Unencrypted };

struct TStatusRow {
    std::string Account;
    std::string Text;
    int Percent = 0;
    TConnectionSecurity Security = TConnectionSecurity::Unknown;
    // The certificate that ended the session, for the user to look at and perhaps trust.
    TCertificateCheck Certificate{};
    bool operator==(const TStatusRow&) const = default;
};

class TStatusRows {
public:
    // Sets the row of Account (compared exactly), or adds it at the end.
    void Update(std::string_view Account, std::string_view Text, int Percent);
    // The row of Account must exist already.
    void SetSecurity(std::string_view Account, TConnectionSecurity Security);
    void SetCertificate(std::string_view Account, const TCertificateCheck& Certificate);
    void Clear() { Rows.clear(); }
    const std::vector<TStatusRow>& All() const { return Rows; }

private:
    std::vector<TStatusRow> Rows;
};

}  // namespace ostrel
