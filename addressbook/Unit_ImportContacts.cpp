/*
 * Adds contacts to the white list and words the outcome for the user. ImportContacts puts each
 * contact into exactly one of the three counts of TImportSummary, and ImportSummaryText builds its
 * sentence from those counts alone. Items already in the list stay as they are, and new ones go to
 * its end.
 */
#include "Unit_ImportContacts.h"

#include <QStringList>

#include <memory>
#include <unordered_set>

#include "Unit_Text.h"

namespace ostrel {

TImportSummary ImportContacts(TAddressList& White, const std::vector<TContact>& Contacts, double Now,
                              const std::function<std::optional<std::string>(const QString&)>& ToCodePage)
{
    // Folded as SameText folds (ASCII letters only), so that this agrees with FindAddressItem.
    std::unordered_set<std::string> Listed;
    Listed.reserve(White.size() + Contacts.size());
    for (const auto& Item : White)
        Listed.insert(LowerCase(Item->Address));

    TImportSummary Summary;
    for (const TContact& C : Contacts) {
        const QString Address = CleanAddress(C.Address);
        if (!IsMailAddress(Address)) {
            ++Summary.NotAddresses;
            continue;
        }
        std::string Bytes = Address.toStdString();  // printable ASCII, as IsMailAddress made sure
        if (!Listed.insert(LowerCase(Bytes)).second) {
            ++Summary.AlreadyListed;
            continue;
        }
        auto Item = std::make_unique<TAddressItem>();
        Item->Address = std::move(Bytes);
        const QString Name = C.Name.simplified();
        // Calling an empty std::function throws, so without a converter the comment just stays
        // empty.
        if (!Name.isEmpty() && ToCodePage)
            Item->Comment = ToCodePage(Name).value_or(std::string());
        Item->LastSeen = Now;
        White.push_back(std::move(Item));
        ++Summary.Added;
    }
    return Summary;
}

namespace {

QString Count(int N, const char* One, const char* Many)
{
    return QStringLiteral("%1 %2").arg(N).arg(QLatin1String(N == 1 ? One : Many));
}

}  // namespace

QString ImportSummaryText(const TImportSummary& Summary)
{
    QStringList Rest;
    // Counts of zero are left out: 12 added, 3 listed and 0 invalid give "Added 12 addresses to
    // the white list; 3 already listed."
    if (Summary.AlreadyListed > 0)
        Rest.push_back(Count(Summary.AlreadyListed, "already listed", "already listed"));
    if (Summary.NotAddresses > 0)
        Rest.push_back(Count(Summary.NotAddresses, "not an address", "not addresses"));
    if (Summary.Added > 0) {
        const QString Added = QStringLiteral("Added %1 to the white list").arg(Count(Summary.Added, "address", "addresses"));
        return Rest.isEmpty() ? Added + u'.' : Added + QStringLiteral("; ") + Rest.join(QStringLiteral(", ")) + u'.';
    }
    // Reached only when all three counts are zero, as after an import of no contacts.
    if (Rest.isEmpty())
        return QStringLiteral("No new addresses.");
    return QStringLiteral("No new addresses: ") + Rest.join(QStringLiteral(", ")) + u'.';
}

}  // namespace ostrel
