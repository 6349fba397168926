// What the user's mail folders teach: who the user writes to, which replies and lists are wanted, and the
// second opinion's training; and that a cancelled or failed read changes nothing.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "Unit_MailImport.h"
#include "Unit_Wanted.h"

using namespace ostrel;
using ostrel::test::TempDir;

namespace {

// Header must end with its own newline: the one added after it then forms the blank line that
// closes the headers. The blank line after the body lets messages be joined with + into one mbox,
// each starting at its "From " line.
std::string Message(const std::string& Header) { return "From x Mon Jan  1 00:00:00 2024\n" + Header + "\nbody\n\n"; }

// Id is passed bare and gets its angle brackets here; the tests expect it back without them in
// SentIds.
std::string Sent(const std::string& From, const std::string& To, const std::string& Id)
{
    return Message("From: " + From + "\nTo: " + To + "\nMessage-ID: <" + Id + ">\nSubject: About the plan\n");
}

std::string Listed(const std::string& ListId, const std::string& Subject)
{
    return Message("From: news@lists.example\nList-Id: <" + ListId + ">\nSubject: " + Subject + "\n");
}

// Name conversion handed to ApplyMailImport. It returns a value for every name, so a name that
// cannot be converted is not exercised here.
std::optional<std::string> Plain(const QString& Name) { return Name.toStdString(); }

// Keeps the list's order, so comparing the result with a vector checks order as well as content.
std::vector<std::string> Addresses(const TAddressList& L)
{
    std::vector<std::string> R;
    for (const auto& I : L)
        R.push_back(I->Address);
    return R;
}

}  // namespace

TEST(MailImport, RolesDecideWhatEachFolderTeaches)
{
    TempDir D;
    // Six messages. users.lists.example comes twice and nowhere else, so it is kept; once.example
    // comes once, and both.example comes twice here but also in Junk, so neither may reach
    // ListIds. The newsletter has no List-Id, and its sender must stay off the white list.
    TempDir::Write(D / "Inbox", Listed("users.lists.example", "Release 1") + Listed("users.lists.example", "Release 2") +
                                    Listed("once.example", "Only once") + Listed("both.example", "Also in junk") +
                                    Listed("both.example", "Again") +
                                    Message("From: Stranger <stranger@news.example>\nSubject: Newsletter\n"));
    TempDir::Write(D / "Sent", Sent("Me <ME@home.example>", "Anna <anna@friend.example>, me@home.example", "s1@home") +
                                   Sent("me@home.example", "bob@friend.example", "s2@home") +
                                   // filed in Sent, written by someone else: not the user's correspondent
                                   Sent("boss@work.example", "carl@work.example", "forwarded@work"));
    TempDir::Write(D / "Junk", Listed("both.example", "Win") + Message("From: win@casino.biz\nSubject: Win big\n"));
    // The path of the Trash folder does not exist. With the role Skip that must go unnoticed; in a
    // folder that is to be read it would add an entry to R.Errors, as the last test shows.
    const std::vector<TMailFolder> Folders = {
        {D / "Inbox", "Inbox", TMailFormat::Mbox, TFolderRole::Wanted},
        {D / "Sent", "Sent", TMailFormat::Mbox, TFolderRole::Sent},
        {D / "Junk", "Junk", TMailFormat::Mbox, TFolderRole::Spam},
        {D / "missing", "Trash", TMailFormat::Mbox, TFolderRole::Skip},
    };
    std::vector<std::string> Labels;
    TMailRead R = ReadMailForImport(Folders, {"me@home.example"}, 9, [&](double Fraction, const std::string& Folder) {
        EXPECT_GE(Fraction, 0);
        EXPECT_LE(Fraction, 1);
        // Repeated calls for the same folder collapse into one label, so the check below depends
        // on the order of the folders and not on how often progress is reported.
        if (Labels.empty() || Labels.back() != Folder)
            Labels.push_back(Folder);
        // True lets the read go on; the last test returns false to cancel it.
        return true;
    });
    EXPECT_EQ(Labels, (std::vector<std::string>{"Inbox", "Sent", "Junk"})) << "a skipped folder is not read";
    EXPECT_FALSE(R.Cancelled);
    EXPECT_TRUE(R.Errors.empty());
    EXPECT_EQ(R.Wanted, 6u);
    EXPECT_EQ(R.Sent, 3u);
    EXPECT_EQ(R.Spam, 2u);
    ASSERT_EQ(R.Recipients.size(), 2u) << "the user's own address and mail the user did not write are left out";
    EXPECT_EQ(R.Recipients[0].Address, "anna@friend.example");
    EXPECT_EQ(R.Recipients[0].Name, "Anna");
    EXPECT_EQ(R.SentIds, (std::vector<std::string>{"s1@home", "s2@home"}));
    EXPECT_EQ(R.ListIds, (std::vector<std::string>{"users.lists.example"}))
        << "a list seen once, or also in junk, is not one the user reads";
    // Equal to the Inbox count alone: the three sent messages do not train the opinion.
    EXPECT_EQ(R.Trained.WantedMessages(), 6u);
    EXPECT_EQ(R.Trained.SpamMessages(), 2u);

    TSharedState S;
    // R is moved from here, so whatever is to be checked about the read itself belongs above this
    // line.
    const TMailImportSummary Sum = ApplyMailImport(S, std::move(R), 46000, Plain);
    EXPECT_EQ(Addresses(S.WhiteAddrList), (std::vector<std::string>{"anna@friend.example", "bob@friend.example"}))
        << "senders of wanted mail are not friends";
    EXPECT_TRUE(S.Wanted.Known("s2@home"));
    EXPECT_TRUE(S.Wanted.ListIds.Contains("users.lists.example"));
    EXPECT_EQ(S.Wanted.Opinion.SpamMessages(), 2u);
    EXPECT_TRUE(S.Wanted.Dirty && S.Wanted.OpinionDirty);
    EXPECT_EQ(MailImportSummaryText(Sum).toStdString(),
              "Added 2 addresses to the white list. Read 6 wanted, 3 sent and 2 spam messages. Replies to 2 sent "
              "messages and the mail of 1 list you read now look wanted.");
}

TEST(MailImport, WithoutAKnownIdentityTheSentFoldersMainSenderIsTheUser)
{
    TempDir D;
    std::string Mbox;
    for (int i = 0; i < 9; ++i)
        Mbox += Sent("me@home.example", "pal" + std::to_string(i) + "@x.example", "id" + std::to_string(i));
    Mbox += Sent("boss@work.example", "carl@work.example", "other");
    TempDir::Write(D / "Sent", Mbox);
    // The identity list is empty, so the user can only be worked out from the folder's own From
    // lines.
    const TMailRead R = ReadMailForImport({{D / "Sent", "Sent", TMailFormat::Mbox, TFolderRole::Sent}}, {}, 1);
    EXPECT_EQ(R.Recipients.size(), 9u);
    EXPECT_EQ(R.SentIds.size(), 9u);
    for (const TContact& C : R.Recipients)
        EXPECT_NE(C.Address, "carl@work.example");
}

TEST(MailImport, ACancelledOrFailedReadChangesNothing)
{
    TempDir D;
    TempDir::Write(D / "Sent", Sent("me@home.example", "anna@friend.example", "s1@home"));
    const std::vector<TMailFolder> Folders = {
        {D / "Sent", "Sent", TMailFormat::Mbox, TFolderRole::Sent},
        {D / "gone", "Archive", TMailFormat::Maildir, TFolderRole::Wanted},
    };
    // The callback refuses on its first call. The read must then return neither the recipient nor
    // the id of the Sent folder, though the second read of the same folders goes through.
    TMailRead R = ReadMailForImport(Folders, {"me@home.example"}, 1, [](double, const std::string&) { return false; });
    EXPECT_TRUE(R.Cancelled);
    EXPECT_TRUE(R.Recipients.empty() && R.SentIds.empty());

    R = ReadMailForImport(Folders, {"me@home.example"}, 1);
    ASSERT_EQ(R.Errors.size(), 1u);
    EXPECT_TRUE(R.Errors[0].starts_with("Archive: ")) << R.Errors[0];
    TSharedState S;
    const TMailImportSummary Sum = ApplyMailImport(S, std::move(R), 46000, Plain);
    // The newline in the searched text checks that the error starts a line of its own; indexOf
    // gives -1 when it is not found.
    EXPECT_NE(MailImportSummaryText(Sum).indexOf("\nArchive: "), -1) << "the summary names the folder it could not read";
    EXPECT_EQ(S.WhiteAddrList.size(), 1u) << "what could be read is imported";
}
