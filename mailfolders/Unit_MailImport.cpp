/*
 * Turns the header blocks of mail folders into recipients, sent Message-IDs, list IDs and opinion
 * training, merges these into the shared state and words the outcome for the user.
 * ReadMailForImport hands the blocks of all folders to one TReader, which collects candidates in
 * Take and filters them in Finish, because whose mail counts as the user's and which lists also
 * occur in spam is known only at the end. ApplyMailImport then consumes the result under
 * MessagesLock, and MailImportSummaryText turns its counts into sentences.
 */
#include "Unit_MailImport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "Unit_CharClass.h"
#include "Unit_Coder.h"
#include "Unit_HeaderTokens.h"
#include "Unit_Headers.h"
#include "Unit_SubjectText.h"
#include "Unit_Text.h"
#include "Unit_Wanted.h"

namespace ostrel {
namespace {

// Bounds on what one import holds while it reads, whatever the folders hold: lists and senders past
// these are not counted, recipients past this are not kept. The sent mail's IDs are bounded by
// MaxKnownIds (the newest kept), so memory does not grow with the size of a sent folder.
constexpr std::size_t MaxListsSeen = 20000;
constexpr std::size_t MaxSendersSeen = 10000;
constexpr std::size_t MaxRecipientsSeen = 200000;
// Cannot clash with a real index, since SenderIndex hands out only numbers below MaxSendersSeen.
constexpr std::uint32_t NoSender = UINT32_MAX;

// A header name as a contact's name: the parser left encoded words of other character sets as they
// stand, and those are no name to show.
QString NameOf(const std::string& Bytes)
{
    // The contact is still kept, only without a name.
    if (Bytes.find("=?") != std::string::npos)
        return {};
    return DecodeText(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
}

// Used for one read: Take once per message, then Finish once, which moves the collected data out.
class TReader {
public:
    TReader(std::uint32_t Day) : Day(Day) {}

    void Take(std::string_view Block, TFolderRole Role)
    {
        TMyMessage M;
        ParseHeaderBlock(Block, M);
        DecodeHeaderFields(M);
        switch (Role) {
        case TFolderRole::Wanted:
        case TFolderRole::Spam: {
            M.SubjectText = MakeSubjectText(M.Subject);
            const bool Spam = Role == TFolderRole::Spam;
            Out.Trained.Learn(HeaderTokens(M, Block), Spam, Day);
            ++(Spam ? Out.Spam : Out.Wanted);
            // Once the map is full, a list already in it goes on being counted, so it can still
            // reach MinListMessages; only new lists are turned away.
            if (!M.ListId.empty()) {
                if (Spam && SpamLists.size() < MaxListsSeen)
                    SpamLists.insert(M.ListId);
                else if (!Spam && (WantedLists.size() < MaxListsSeen || WantedLists.count(M.ListId)))
                    ++WantedLists[M.ListId];
            }
            break;
        }
        case TFolderRole::Sent: {
            ++Out.Sent;
            // Only the sender's number is stored with each recipient and ID; whether that sender
            // is the user is settled in Finish, when the share of each is known.
            const std::uint32_t From = SenderIndex(LowerCase(M.From.Address));
            M.Recipients.insert(M.Recipients.end(), M.CCList.begin(), M.CCList.end());
            // The key is the sender's number, a space and the lower-case address. The number
            // belongs in it because a stranger's message filed in Sent may name the same recipient
            // first, and must not hide the user's own. The size test comes before the insert, so
            // the set of keys stays bounded too.
            for (const EmailAddressItem& R : M.Recipients)
                if (!R.Address.empty() && Recipients.size() < MaxRecipientsSeen &&
                    SeenRecipients.insert(std::to_string(From) + ' ' + LowerCase(R.Address)).second)
                    Recipients.push_back({From, R});
            // The earliest read ID is dropped beyond MaxKnownIds. This happens before Finish
            // filters by sender, so IDs of other senders take up places too.
            if (!M.MessageId.empty() && M.MessageId.size() <= MaxKnownIdBytes) {
                Ids.emplace_back(From, std::move(M.MessageId));
                if (Ids.size() > MaxKnownIds)
                    Ids.pop_front();
            }
            break;
        }
        case TFolderRole::Skip:
            break;
        }
    }

    TMailRead Finish(const std::vector<std::string>& Own)
    {
        std::set<std::string> Mine;
        for (const std::string& A : Own)
            Mine.insert(LowerCase(A));
        // With 200 sent messages and 25 percent, a sender needs 50: 50 * 100 >= 25 * 200. Messages
        // without a From address raise the total but never make the empty address one of the
        // user's.
        if (Mine.empty())
            for (const TSender& S : Senders)
                if (!S.Address.empty() && S.Count * 100 >= OwnSenderPercent * Out.Sent)
                    Mine.insert(S.Address);
        // NoSender is tested first, as it would index far past the end of Senders.
        const auto IsMine = [&](std::uint32_t From) { return From != NoSender && Mine.count(Senders[From].Address); };
        // Mail filed in Sent but not written by the user teaches nothing.
        for (const auto& [From, R] : Recipients)
            if (IsMine(From) && !Mine.count(LowerCase(R.Address)))
                Out.Recipients.push_back({NameOf(R.Name), QString::fromUtf8(R.Address)});
        for (auto& [From, Id] : Ids)
            if (IsMine(From))
                Out.SentIds.push_back(std::move(Id));
        // One spam message is enough to rule a list out, whichever folder was read first. The map
        // is sorted, so when more than MaxKnownLists qualify, those first in byte order are kept.
        for (const auto& [Id, Count] : WantedLists)
            if (Count >= MinListMessages && !SpamLists.count(Id) && Out.ListIds.size() < MaxKnownLists)
                Out.ListIds.push_back(Id);
        // Out is a member, so a plain return would copy it.
        return std::move(Out);
    }

    // Public because ReadMailForImport writes the skipped count, errors and cancel flag straight
    // into it.
    TMailRead Out;

private:
    struct TSender {
        std::string Address;  // lower-case
        std::uint64_t Count = 0;
    };

    std::uint32_t SenderIndex(std::string Address)
    {
        auto It = SenderIndexes.find(Address);
        if (It == SenderIndexes.end()) {
            if (Senders.size() >= MaxSendersSeen)
                return NoSender;
            // The size before push_back is the new entry's index. The address is copied as the key
            // first and moved afterwards; the other way round the key would be taken from a
            // moved-from string.
            It = SenderIndexes.emplace(Address, static_cast<std::uint32_t>(Senders.size())).first;
            Senders.push_back({std::move(Address), 0});
        }
        ++Senders[It->second].Count;
        return It->second;
    }

    std::uint32_t Day;
    // List-Id to the number of wanted messages that carried it.
    std::map<std::string, std::uint32_t> WantedLists;
    std::set<std::string> SpamLists;
    std::vector<TSender> Senders;
    std::unordered_map<std::string, std::uint32_t> SenderIndexes;
    std::vector<std::pair<std::uint32_t, EmailAddressItem>> Recipients;
    std::unordered_set<std::string> SeenRecipients;
    std::deque<std::pair<std::uint32_t, std::string>> Ids;
};

}  // namespace

TMailRead ReadMailForImport(const std::vector<TMailFolder>& Folders, const std::vector<std::string>& Own,
                            std::uint32_t Day, const TImportProgress& Progress)
{
    TReader R(Day);
    // Skipped folders count in N as well, so progress jumps over their share.
    const double N = static_cast<double>(std::max<std::size_t>(Folders.size(), 1));
    for (std::size_t i = 0; i < Folders.size() && !R.Out.Cancelled; ++i) {
        const TMailFolder& F = Folders[i];
        if (F.Role == TFolderRole::Skip)
            continue;
        const TReadProgress Step = [&](std::uint64_t Done, std::uint64_t Total) {
            // An empty folder gives 0 instead of a division by zero, and the min keeps a file that
            // grows during the read from pushing its part past 1.
            const double Part = Total > 0 ? static_cast<double>(std::min(Done, Total)) / static_cast<double>(Total) : 0;
            // With four folders, the third (i = 2) half read gives (2 + 0.5) / 4 = 0.625.
            return !Progress || Progress((static_cast<double>(i) + Part) / N, F.Label);
        };
        const TReadStats Stats = ReadMailFolder(F, [&](std::string_view Block) { R.Take(Block, F.Role); }, Step);
        R.Out.Skipped += Stats.Skipped;
        R.Out.Cancelled = Stats.Cancelled;
        if (!Stats.Error.empty())
            R.Out.Errors.push_back(F.Label + ": " + Stats.Error);
    }
    // Finish is passed over, so recipients, sent IDs and list IDs stay empty, while counts and
    // training hold what was read until then.
    if (R.Out.Cancelled)
        return std::move(R.Out);
    return R.Finish(Own);
}

TMailImportSummary ApplyMailImport(TSharedState& S, TMailRead&& Read, double Now,
                                   const std::function<std::optional<std::string>(const QString&)>& ToCodePage)
{
    TMailImportSummary Sum;
    Sum.Wanted = Read.Wanted;
    Sum.Sent = Read.Sent;
    Sum.Spam = Read.Spam;
    Sum.Skipped = Read.Skipped;
    Sum.Errors = std::move(Read.Errors);
    // Held until the return, so the white list, the known IDs and the opinion change together for
    // whoever takes the same lock.
    std::lock_guard Lock(S.MessagesLock);
    Sum.Addresses = ImportContacts(S.WhiteAddrList, Read.Recipients, Now, ToCodePage);
    TWantedState& W = S.Wanted;
    for (const std::string& Id : Read.SentIds)
        Sum.SentIds += W.SentIds.Add(Id) ? 1 : 0;
    for (const std::string& Id : Read.ListIds)
        Sum.Lists += W.ListIds.Add(Id) ? 1 : 0;
    // A flag already set stays set, even when this import added nothing.
    W.Dirty = W.Dirty || Sum.SentIds > 0 || Sum.Lists > 0;
    if (Read.Trained.WantedMessages() + Read.Trained.SpamMessages() > 0) {
        W.Opinion.Merge(Read.Trained);
        W.OpinionDirty = true;
    }
    return Sum;
}

namespace {

// Source in the user's language with its counts, each written as the sentence's language writes numbers.
QString Counted(const char* Source, std::initializer_list<std::uint64_t> Counts)
{
    // Each arg call fills the lowest-numbered marker left, so Counts must come in the order %1,
    // %2, %3.
    QString Sentence = QCoreApplication::translate("MailImport", Source);
    const QLocale Numbers = NumbersOf(Sentence, Source);
    for (const std::uint64_t N : Counts)
        Sentence = Sentence.arg(Numbers.toString(static_cast<qulonglong>(N)));
    return Sentence;
}

// A folder's "<label>: <why>", the why in the user's language where it is Ostrel's own.
QString ShownError(const std::string& Error)
{
    const std::string Link = std::string(": ") + LinkNotFollowed;
    // Matches the ": " with which ReadMailForImport joins label and reason; the + 2 keeps it. For
    // the label "Mail" the first 6 characters remain, "Mail: ", and the translated reason follows.
    if (Error.ends_with(Link))
        return QString::fromStdString(Error.substr(0, Error.size() - Link.size() + 2)) +
               QCoreApplication::translate("MailFiles", LinkNotFollowed);
    return QString::fromStdString(Error);
}

}  // namespace

QString MailImportSummaryText(const TMailImportSummary& Summary)
{
    QString Text = ImportSummaryText(Summary.Addresses);
    Text += u' ' + Counted(QT_TRANSLATE_NOOP("MailImport", "Read %1 wanted, %2 sent and %3 spam messages."),
                           {Summary.Wanted, Summary.Sent, Summary.Spam});
    // [more than one sent message][more than one list]; a count of 0 leaves its half out.
    static constexpr const char* Both[2][2] = {
        {QT_TRANSLATE_NOOP("MailImport",
                           "Replies to %1 sent message and the mail of %2 list you read now look wanted."),
         QT_TRANSLATE_NOOP("MailImport",
                           "Replies to %1 sent message and the mail of %2 lists you read now look wanted.")},
        {QT_TRANSLATE_NOOP("MailImport",
                           "Replies to %1 sent messages and the mail of %2 list you read now look wanted."),
         QT_TRANSLATE_NOOP("MailImport",
                           "Replies to %1 sent messages and the mail of %2 lists you read now look wanted.")},
    };
    static constexpr const char* RepliesOnly[2] = {
        QT_TRANSLATE_NOOP("MailImport", "Replies to %1 sent message now look wanted."),
        QT_TRANSLATE_NOOP("MailImport", "Replies to %1 sent messages now look wanted."),
    };
    static constexpr const char* ListsOnly[2] = {
        QT_TRANSLATE_NOOP("MailImport", "The mail of %1 list you read now look wanted."),
        QT_TRANSLATE_NOOP("MailImport", "The mail of %1 lists you read now look wanted."),
    };
    const bool Replies = Summary.SentIds > 0, Lists = Summary.Lists > 0;
    // The comparisons serve as indexes: 1 sent ID and 3 lists pick Both[0][1], "message" with
    // "lists".
    if (Replies && Lists)
        Text += u' ' + Counted(Both[Summary.SentIds != 1][Summary.Lists != 1], {Summary.SentIds, Summary.Lists});
    else if (Replies)
        Text += u' ' + Counted(RepliesOnly[Summary.SentIds != 1], {Summary.SentIds});
    else if (Lists)
        Text += u' ' + Counted(ListsOnly[Summary.Lists != 1], {Summary.Lists});
    if (Summary.Skipped > 0)
        Text +=
            u' ' + Counted(QT_TRANSLATE_NOOP("MailImport", "%1 message files could not be read."), {Summary.Skipped});
    for (const std::string& E : Summary.Errors)
        Text += u'\n' + ShownError(E);
    return Text;
}

std::vector<std::string> AccountAddresses(const TSharedState& S)
{
    std::vector<std::string> Out;
    // A user name that is only a login is passed over. Accounts sharing an address give it
    // repeatedly, which does no harm in Finish, where own addresses go into a set.
    for (const auto& A : S.AccountList)
        if (IsFullAddress(A->User))
            Out.push_back(LowerCase(A->User));
    return Out;
}

}  // namespace ostrel
