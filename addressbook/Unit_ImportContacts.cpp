/*
 * Merges imported contacts into the white list and words the outcome as one translated sentence.
 * ImportContacts builds a set of folded addresses from the list, then passes each contact through
 * cleaning, the address check and the duplicate check before appending an item. Every contact
 * raises exactly one counter of the summary, so the three add up to the number of contacts.
 * ImportSummaryText works from those counters alone.
 */
#include "Unit_ImportContacts.h"

#include <QCoreApplication>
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
        // Calling an empty std::function would throw, hence the test; a name that cannot be
        // converted costs only the comment, not the address.
        if (!Name.isEmpty() && ToCodePage)
            Item->Comment = ToCodePage(Name).value_or(std::string());
        Item->LastSeen = Now;
        White.push_back(std::move(Item));
        ++Summary.Added;
    }
    return Summary;
}

namespace {

// One of two sentences by the count, filled in with it.
QString Count(int N, const char* One, const char* Many)
{
    // arg replaces the lowest-numbered marker, so a "%2" in the sentence survives for the caller
    // to fill.
    return QCoreApplication::translate("ImportContacts", N == 1 ? One : Many).arg(N);
}

}  // namespace

QString ImportSummaryText(const TImportSummary& Summary)
{
    QStringList Rest;
    if (Summary.AlreadyListed > 0)
        Rest.push_back(QCoreApplication::translate("ImportContacts", "%1 already listed").arg(Summary.AlreadyListed));
    if (Summary.NotAddresses > 0)
        Rest.push_back(Count(Summary.NotAddresses, QT_TRANSLATE_NOOP("ImportContacts", "%1 not an address"),
                             QT_TRANSLATE_NOOP("ImportContacts", "%1 not addresses")));
    const QString Others = Rest.join(QStringLiteral(", "));
    if (Summary.Added > 0) {
        if (Rest.isEmpty())
            return Count(Summary.Added, QT_TRANSLATE_NOOP("ImportContacts", "Added %1 address to the white list."),
                         QT_TRANSLATE_NOOP("ImportContacts", "Added %1 addresses to the white list."));
        return Count(Summary.Added, QT_TRANSLATE_NOOP("ImportContacts", "Added %1 address to the white list; %2."),
                     QT_TRANSLATE_NOOP("ImportContacts", "Added %1 addresses to the white list; %2."))
            .arg(Others);
    }
    // Nothing was added, skipped or rejected here, which after ImportContacts means there were no
    // contacts.
    if (Rest.isEmpty())
        return QCoreApplication::translate("ImportContacts", "No new addresses.");
    return QCoreApplication::translate("ImportContacts", "No new addresses: %1.").arg(Others);
}

}  // namespace ostrel
