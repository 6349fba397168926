// Which certificate a run lets through for which account, and how a refused one becomes trusted.
#include <gtest/gtest.h>

#include "Unit_CertificateTrust.h"

using namespace ostrel;

namespace {

// Builds 32 pairs of the same character with colons between them, 95 characters in all: 'A' gives
// "AA:AA:...:AA". The digit isn't checked, so the last test can also ask for malformed ones.
std::string Fingerprint(char Digit)
{
    std::string F;
    for (int i = 0; i < 32; ++i) {
        if (i)
            F += ':';
        F.append(2, Digit);
    }
    return F;
}

// Returns an owning pointer because the account lists hold their accounts that way; User keeps its
// default unless a test sets it.
std::unique_ptr<TAccount> Account(const std::string& Name, const std::string& Server, int Port)
{
    auto A = std::make_unique<TAccount>();
    A->Name = Name;
    A->Server = Server;
    A->Port = Port;
    return A;
}

// Leaving out Check gives an empty fingerprint, which stands for a session that refused no
// certificate.
TStatusRow Row(const std::string& Account, TConnectionSecurity Security, TCertificateCheck Check = {})
{
    return TStatusRow{Account, std::string(1, 'x'), 0, Security, std::move(Check)};
}

}  // namespace

TEST(CertificateTrust, ARefusedCertificateIsTrustedForItsServerOnly)
{
    TAccountList Accounts;
    Accounts.push_back(Account("Home", "Mail.Example.org", 995));
    Accounts.push_back(Account("Work", "work.example", 110));
    std::vector<TTrustedCertificate> Trusted;
    // Trust works on the caller's vector: the checks on Trusted below see what TrustRefused and
    // FollowRenames change, so the vector has to outlive it.
    TCertificateTrust Trust(Trusted);
    EXPECT_FALSE(Trust.TrustRefused(*Accounts[0])) << "nothing refused yet";

    // "Gone" names no account in the list. Its row must neither fail nor leave its refusal with
    // another account.
    Trust.NoteRun({Row("Home", TConnectionSecurity::Unknown, {Fingerprint('A'), "self-signed"}),
                   Row("Work", TConnectionSecurity::Unencrypted), Row("Gone", TConnectionSecurity::Unknown, {Fingerprint('B'), "expired"})},
                  Accounts);
    EXPECT_EQ(Trust.StateOf(*Accounts[0]), (TCertificateState{{Fingerprint('A'), "self-signed"}, ""}));
    EXPECT_EQ(Trust.StateOf(*Accounts[1]), TCertificateState{});
    EXPECT_NE(CertificateText(Trust.StateOf(*Accounts[0])).find(Fingerprint('A')), std::string::npos);
    // A refusal alone lets nothing through: ForRun hands out only what the user has trusted.
    EXPECT_TRUE(Trust.ForRun(Accounts).empty());

    ASSERT_TRUE(Trust.TrustRefused(*Accounts[0]));
    EXPECT_EQ(Trusted, (std::vector<TTrustedCertificate>{{"Home", "Mail.Example.org", 995, Fingerprint('A')}}));
    EXPECT_EQ(Trust.ForRun(Accounts), (std::map<std::string, std::string>{{"Home", Fingerprint('A')}}));
    // Trusting moves the fingerprint from the refused half of the state to the trusted half, so
    // nothing is left to ask about.
    EXPECT_EQ(Trust.StateOf(*Accounts[0]), (TCertificateState{{}, Fingerprint('A')}));

    // The server's name in another case is the same server; another port or server is not.
    Accounts[0]->Server = "mail.example.ORG";
    EXPECT_EQ(Trust.ForRun(Accounts).size(), 1u);
    Accounts[0]->Port = 110;
    // The entry is only passed over while the port differs, not deleted: with 995 back, ForRun
    // finds 'A' again below.
    EXPECT_TRUE(Trust.ForRun(Accounts).empty());
    Accounts[0]->Port = 995;

    // A new certificate refused later replaces the trusted one only when the user trusts it.
    Trust.NoteRun({Row("Home", TConnectionSecurity::Unknown, {Fingerprint('C'), "expired"})}, Accounts);
    EXPECT_EQ(Trust.ForRun(Accounts).at("Home"), Fingerprint('A'));
    ASSERT_TRUE(Trust.TrustRefused(*Accounts[0]));
    // Still one entry: the new fingerprint takes the old one's place, and the server is stored as
    // the account spells it now.
    EXPECT_EQ(Trusted, (std::vector<TTrustedCertificate>{{"Home", "mail.example.ORG", 995, Fingerprint('C')}}));

    // A session that got in forgets an earlier refusal.
    Trust.NoteRun({Row("Work", TConnectionSecurity::Unknown, {Fingerprint('D'), "issued for another host"})}, Accounts);
    EXPECT_FALSE(Trust.StateOf(*Accounts[1]).Refused.Fingerprint.empty());
    Trust.NoteRun({Row("Work", TConnectionSecurity::Encrypted)}, Accounts);
    EXPECT_TRUE(Trust.StateOf(*Accounts[1]).Refused.Fingerprint.empty());
}

TEST(CertificateTrust, ARenamedAccountKeepsItsCertificate)
{
    TAccountList Before;
    Before.push_back(Account("Home", "mail.example.org", 995));
    Before.push_back(Account("Work", "work.example", 995));
    Before.push_back(Account("Old", "old.example", 995));
    std::vector<TTrustedCertificate> Trusted{{"Home", "mail.example.org", 995, Fingerprint('A')},
                                             {"Work", "work.example", 995, Fingerprint('B')},
                                             {"Old", "old.example", 995, Fingerprint('C')}};
    TCertificateTrust Trust(Trusted);
    // Gives Work a pending refusal as well, so the rename has to carry both kinds of state.
    Trust.NoteRun({Row("Work", TConnectionSecurity::Unknown, {Fingerprint('D'), "expired"})}, Before);

    // Home and Work trade names; Old moves to another server under a new name: not the same account.
    TAccountList Now;
    Now.push_back(Account("Work", "mail.example.org", 995));
    Now.push_back(Account("Home", "work.example", 995));
    Now.push_back(Account("New", "elsewhere.example", 995));
    Now[2]->User = "someone else";
    // The new list goes first, the old one second. Because two names are swapped, renaming entry
    // by entry would go wrong: Home to Work, then every Work to Home, would leave both
    // certificates under Home.
    EXPECT_TRUE(Trust.FollowRenames(Now, Before));
    // The certificates stay with their servers: 'A' with mail.example.org, now called Work, and
    // 'B' with work.example, now called Home.
    EXPECT_EQ(Trust.ForRun(Now), (std::map<std::string, std::string>{{"Work", Fingerprint('A')}, {"Home", Fingerprint('B')}}));
    EXPECT_EQ(Trust.StateOf(*Now[1]).Refused.Fingerprint, Fingerprint('D')) << "what was refused follows too";
    EXPECT_EQ(Trusted.size(), 2u) << "Old is gone, and its trust with it: New is another account";
    EXPECT_FALSE(Trust.FollowRenames(Now, Now)) << "nothing renamed";

    // "Forget certificate": that account's trust goes, the others' stays.
    EXPECT_TRUE(Trust.Forget(*Now[0]));
    EXPECT_EQ(Trust.ForRun(Now), (std::map<std::string, std::string>{{"Home", Fingerprint('B')}}));
    EXPECT_TRUE(Trust.StateOf(*Now[0]).Trusted.empty());
    EXPECT_FALSE(Trust.Forget(*Now[0])) << "nothing left to forget";
}

TEST(CertificateTrust, FingerprintForm)
{
    EXPECT_TRUE(IsFingerprint(Fingerprint('0')));
    EXPECT_TRUE(IsFingerprint(Fingerprint('F')));
    // In turn: lower case, a letter past F, a trailing colon, a first pair cut to one digit, the
    // right length of 95 but no colons, and nothing at all.
    for (const std::string& Bad : {Fingerprint('a'), Fingerprint('G'), Fingerprint('A') + ":", Fingerprint('A').substr(1),
                                   std::string(95, 'A'), std::string()})
        EXPECT_FALSE(IsFingerprint(Bad)) << Bad;
}
