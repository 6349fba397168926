// The reasons kept in English (the reasons file, the bin's index) read back and told in the user's
// language: every sentence the program makes, with the words it quotes kept as they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "MessageBuilder.h"
#include "Unit_Evidence.h"
#include "Unit_Filters.h"
#include "Unit_Reasons.h"
#include "Unit_Text.h"

using namespace ostrel;

namespace {

// A translation that shows where it acted: every template comes back in capitals, so that English left
// untold is what stays in small letters.
std::string Marked(const char*, const char* Source)
{
    std::string Out = Source;
    for (char& c : Out)
        c = UpperChar(c);
    return Out;
}

// Told without what the sentence quotes ("..."), the addresses and message IDs in it: what is left is
// the sentences' own words.
std::string OwnWords(std::string Told)
{
    std::string Out;
    bool InQuote = false;
    for (const char c : Told) {
        if (c == '"')
            InQuote = !InQuote;
        else if (!InQuote)
            Out += c;
    }
    std::string Words, Token;
    for (const char c : Out + " ") {
        if (c != ' ') {
            Token += c;
            continue;
        }
        if (Token.find('@') == std::string::npos)
            Words += Token + " ";
        Token.clear();
    }
    return Words;
}
// The English templates themselves, as a translation that changes nothing.
std::string Same(const char*, const char* Source) { return Source; }

// What the built-in tests find in messages made to trip them, as the reasons they give.
std::vector<std::string> FindingReasons(std::set<std::string>& WalksThatFound)
{
    std::vector<std::unique_ptr<TMyMessage>> Messages;
    for (const char* Subject : {"BUY  NOW", "Cheap viagra pills", "H e l l o  t h e r e", "xkcdqrstv offer",
                                "Meeting 10:45:22 today", "Re: Re: your account", "aaaaaaa!!!!!", "win $$$ now %%%",
                                "Free money4you now", "12345678", "Привет hello", "viagracialis", "via gra",
                                "a", "Win a prize @ home"})
        Messages.push_back(test::MessageBuilder().From("xqzv@bcdfg.example").To("anna@example.org", "anna@example.org")
                               .Subject(Subject).Build());
    Messages.push_back(test::MessageBuilder().From("anna@example.org").To("anna@example.org").Subject("Hello").Build());
    std::vector<std::string> Reasons;
    for (const auto& M : Messages)
        for (const THeuristicWalk& W : HeuristicWalks) {
            std::string Finding;
            if (W.Check(*M, &Finding)) {
                Reasons.push_back(BuiltInTestReason(Finding));
                WalksThatFound.insert(W.Name);
            }
        }
    return Reasons;
}

}  // namespace

TEST(RetoldReason, EverySentenceReadsBackAndIsToldInTheTranslation)
{
    TEvidence Reply{TEvidenceKind::Reply, "<a1@mail.example>"};
    TEvidence Opinion{TEvidenceKind::Opinion, "12"};
    std::vector<std::string> Reasons = {
        AddressRuleReason(TRuleList::White, "joe@example.com", TSenderField::From, "joe@example.com"),
        AddressRuleReason(TRuleList::Black, "@spam.example", TSenderField::ReplyTo, "x@spam.example"),
        WordRuleReason(TRuleList::Fiery, "viagra"),
        WordTableReason(3, 4),
        NoRuleReason(),
        BuiltInTestReason(""),
        MovedReason(AddressRuleReason(TRuleList::White, "mary", TSenderField::From, "mary@x.org"), TListKind::Spam,
                    TListKind::Friends),
        DropReason(TListKind::Spam, true),
        DropReason(TListKind::Friends, false),
        EvidenceText(Reply),
        KeptOutReason(Opinion, BuiltInTestReason("the subject has two spaces in a row")),
        KeptOutReason(Reply, NoRuleReason()),
    };
    std::set<std::string> Walks;
    for (std::string& R : FindingReasons(Walks))
        Reasons.push_back(std::move(R));
    EXPECT_GE(Walks.size(), 12u) << "the messages trip too few of the built-in tests";

    for (const std::string& Reason : Reasons) {
        SCOPED_TRACE(Reason);
        EXPECT_EQ(RetoldReason(Reason, Same), Reason);
        EXPECT_EQ(RetoldReason(Reason, nullptr), Reason);
        const std::string Told = RetoldReason(Reason, Marked);
        // Every sentence, the ones inside another too, told in the translation.
        const std::string Own = OwnWords(Told);
        EXPECT_EQ(std::count_if(Own.begin(), Own.end(), [](char c) { return c >= 'a' && c <= 'z'; }), 0) << Told;
        // What the sentence quotes stands as it was.
        for (std::size_t Open = Reason.find('"'); Open != std::string::npos; Open = Reason.find('"', Open + 1)) {
            const std::size_t Close = Reason.find('"', Open + 1);
            if (Close == std::string::npos)
                break;
            EXPECT_NE(Told.find(Reason.substr(Open, Close - Open + 1)), std::string::npos) << Told;
            Open = Close;
        }
    }
}

TEST(RetoldReason, ASentenceItDoesNotKnowStandsAsItIs)
{
    for (const char* Text : {"Something the user typed.", "", "Black list: but then not quite", "MARKED"})
        EXPECT_EQ(RetoldReason(Text, Marked), Text);
}
