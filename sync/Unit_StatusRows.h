// The rows of the status window: one per account of the run, in the order of their first report.
// Guarded by the state's StatusLock; the window reads them under the same lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct TStatusRow {
    std::string Account;
    std::string Text;
    int Percent = 0;
    bool operator==(const TStatusRow&) const = default;
};

class TStatusRows {
public:
    // Sets the row of Account (compared exactly), or adds it at the end.
    void Update(std::string_view Account, std::string_view Text, int Percent);
    void Clear() { Rows.clear(); }
    const std::vector<TStatusRow>& All() const { return Rows; }

private:
    std::vector<TStatusRow> Rows;
};

}  // namespace ostrel
