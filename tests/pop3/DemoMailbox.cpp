/*
 * Generates the sample mail from fixed tables of senders and subjects and a random generator with
 * a constant seed, so a given count yields the same mailbox on every run. DemoMailbox makes the
 * messages in POP3 form, and DemoImapMailbox converts that same result, padding the bodies to the
 * sizes announced there. The address book is written from the table of friends that also supplies
 * the wanted senders and the Cc lines, so book and mail agree on addresses.
 */
#include "DemoMailbox.h"

#include <array>
#include <random>
#include <string>

namespace ostrel::test {
namespace {

// Name may be empty but not null, since Address() reads its first character. BookName is read for
// the friends only and stays empty in the other tables.
struct TSender {
    const char* Name;
    const char* Address;
    const char* BookName;  // as her address book has it (UTF-8)
};

// Olga Petrova's mail carries her name in Latin letters while the book has it in Cyrillic, so the
// two entries have only the address in common.
constexpr TSender Friends[] = {
    {"Mary Smith", "mary.smith@example.org", "Mary Smith"},
    {"Joe Miller", "joe@example.com", "Joe Miller"},
    {"Anna Berg", "anna.berg@example.net", "Anna Berg"},
    {"Carl Jensen", "carl@jensen.example", "Carl Jensen"},
    {"Olga Petrova", "olga@example.ru", "\xD0\x9E\xD0\xBB\xD1\x8C\xD0\xB3\xD0\xB0 \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0"},
    {"Team Calendar", "calendar@work.example", "Team Calendar"},
};
constexpr TSender Spammers[] = {
    {"Best Deals", "deals@cheap-pills.example", ""}, {"", "xkqzvb@mailer.example", ""},
    {"Lottery Office", "win@lottery.example", ""},   {"Mortgage Center", "rates@refi.example", ""},
    {"Admin", "n0reply7@bulk.example", ""},          {"Casino Royal", "bonus@casino.example", ""},
};
// Wanted mail from people and shops the owner's address book does not know: the unsorted list's share.
constexpr TSender Strangers[] = {
    {"Garden Store", "service@garden-store.example", ""},
    {"Weekly News", "editor@weekly.example", ""},
    {"Conference Team", "program@conference.example", ""},
};
constexpr const char* StrangerSubjects[] = {
    "Your parcel has been delivered", "This week in the garden", "Programme of the spring conference",
};
constexpr const char* HamSubjects[] = {
    "Lunch on Friday",       "Minutes of the meeting", "Re: Holiday photos",  "Quarterly report draft",
    "Fwd: Train times",      "Re: Re: Project plan",   "Dinner next week?",   "Notes from the workshop",
    "Invoice for October",   "Your order has shipped",
};
constexpr const char* SpamSubjects[] = {
    "Lowest prices on meds!!!", "You are a WINNER",       "Refinance today at 2.9%", "Hot V@lium deals",
    "Re: Re: Re: your account", "Make $$$ from home",      "FREE   offer inside",     "Cheap-pills!",
    "Get F R E E stuff now",    "xkqzvbn wrtplk",
};
// Russian subjects, koi8-r encoded as mail from that part of the world often is.
constexpr const char* Koi8Subjects[] = {
    "=?koi8-r?B?99PU0sXewSDXINDR1M7Jw9U=?=",     // a meeting on Friday
    "=?KOI8-R?B?79Teo9Qg2sEgy9fB0tTBzA==?=",      // the quarterly report
    "=?koi8-r?B?88vJxMvJINTPzNjLzyDTxcfPxM7R?=", // discounts only today
    "=?koi8-r?b?8NLJ18XUIMnaIM/U0NXTy8E=?=",     // greetings from the holidays
    "=?koi8-r?B?98HbINrBy8HaIM/U0NLB18zFzg==?=", // your order has shipped
    "=?koi8-r?B?99nJx9LBytTFINDSydo=?=",         // win a prize
};

std::string Address(const TSender& S)
{
    return *S.Name ? std::string(S.Name) + " <" + S.Address + ">" : std::string(S.Address);
}

}  // namespace

std::vector<TScriptedMessage> DemoMailbox(std::size_t Count)
{
    // The draws below form one sequence: adding, removing or reordering a call to Rng changes the
    // messages that follow. The code uses the raw numbers with %, as the standard fixes the output
    // of mt19937 but not that of its distributions.
    std::mt19937 Rng(1899);
    std::vector<TScriptedMessage> Box;
    Box.reserve(Count);
    for (std::size_t i = 1; i <= Count; ++i) {
        // Of ten values, 0-3 are spam, 4 is a stranger and 5-9 are friends: about 40, 10 and 50
        // percent.
        const unsigned Kind = Rng() % 10;
        const bool Spam = Kind < 4;
        const bool Stranger = Kind == 4;
        // Serves for the sender and also for a stranger's subject. Both stranger tables have three
        // entries, so they are paired by position: a Pick of 7 gives index 1 in each, Weekly News
        // with "This week in the garden". Tables of different length would break the pairs.
        const std::size_t Pick = Rng();
        const TSender& From = Spam       ? Spammers[Pick % std::size(Spammers)]
                              : Stranger ? Strangers[Pick % std::size(Strangers)]
                                         : Friends[Pick % std::size(Friends)];
        // Strangers consume no draw here. Of the others, spam and friends alike, about one in
        // eight gets a koi8-r subject.
        std::string Subject = Stranger           ? StrangerSubjects[Pick % std::size(StrangerSubjects)]
                              : Rng() % 8 == 0   ? Koi8Subjects[Rng() % std::size(Koi8Subjects)]
                              : Spam             ? SpamSubjects[Rng() % std::size(SpamSubjects)]
                                                 : HamSubjects[Rng() % std::size(HamSubjects)];
        std::string H = "From: " + Address(From) + "\r\n";
        // The test for Spam comes first, so wanted mail does not use up a draw here.
        if (Spam && Rng() % 3 == 0)
            H += "Reply-To: <collect" + std::to_string(Rng() % 90) + "@replies.example>\r\n";
        if (!(Spam && Rng() % 4 == 0))  // some spam comes without a To of its own
            H += "To: Anna Berg <anna@example.org>\r\n";
        if (!Spam && Rng() % 4 == 0)
            H += "Cc: " + Address(Friends[Rng() % std::size(Friends)]) + "\r\n";
        H += "Subject: " + Subject + "\r\n";
        // The minutes run from 10 to 59 and so need no padding: message 1 has 07:11, message 49
        // has 07:59 and message 50 starts again at 07:10.
        H += "Date: Tue, 15 Dec 2026 07:" + std::to_string(10 + i % 50) + ":00 +0000\r\n";
        H += "Message-ID: <demo-" + std::to_string(i) + "@ostrel.example>\r\n";
        // The size, 800 to 60799, is only announced; the header and the one-line body are far
        // shorter. The header ends without the blank line that separates it from the body.
        Box.push_back({"demo-" + std::to_string(i), H, static_cast<long>(800 + Rng() % 60000),
                       "This is sample message " + std::to_string(i) + " of the demo mailbox.\r\n"});
    }
    return Box;
}

std::string DemoAddressBook()
{
    std::string Book;
    for (const TSender& F : Friends)
        Book += std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + F.BookName + "\r\nEMAIL;TYPE=INTERNET:" + F.Address +
                "\r\nEND:VCARD\r\n";
    return Book;
}

std::vector<TScriptedImapMessage> DemoImapMailbox(std::size_t Count)
{
    std::vector<TScriptedImapMessage> Box;
    std::uint32_t Uid = 0;
    for (TScriptedMessage& M : DemoMailbox(Count)) {
        // As large as the POP3 listing says, so that the sizes the views show are the same.
        std::string Body = std::move(M.Body);
        // Adds lines of 72 bytes while the whole stays within the announced size; the 2 is the
        // blank line after the header. With a size of 1000, a header of 250 and a body of 50, nine
        // lines fit and give 950, so the result falls short by less than one line.
        while (M.Header.size() + 2 + Body.size() + 72 <= static_cast<std::size_t>(M.Size))
            Body += std::string(70, 'x') + "\r\n";
        // Counting from 1 in mailbox order keeps UID n on "demo-n". The header may be moved only
        // now, because the loop above still needs its length.
        Box.push_back({++Uid, std::move(M.Header), std::move(Body)});
    }
    return Box;
}

}  // namespace ostrel::test
