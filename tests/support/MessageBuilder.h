// Builds message records and rule items for tests in one readable line.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Unit_MyMessage.h"
#include "Unit_TAccount.h"
#include "Unit_TAddressItem.h"
#include "Unit_TWordItem.h"

namespace ostrel::test {

// Setters write into one record that the builder owns from construction and return the builder, so
// calls chain in any order until Build or the conversion hands the record over. The hand-over
// leaves the builder's pointer null, so one builder makes one message, and a setter called
// afterwards would dereference null. The free functions make accounts and rules as owned records
// too, and flatten lists into plain strings that a test can compare in one step.
class MessageBuilder {
public:
    MessageBuilder& From(std::string Address, std::string Name = "")
    {
        M->From = {std::move(Name), std::move(Address)};
        return *this;
    }
    MessageBuilder& ReplyTo(std::string Address, std::string Name = "")
    {
        // Appends, so repeated calls give several reply addresses in call order.
        M->ReplyTo.push_back({std::move(Name), std::move(Address)});
        return *this;
    }
    MessageBuilder& To(std::string Address, std::string Name = "")
    {
        M->Recipients.push_back({std::move(Name), std::move(Address)});
        return *this;
    }
    // Sets Subject and, as the worker and the store do, SubjectText.
    MessageBuilder& Subject(std::string S, std::string SubjectText)
    {
        M->Subject = std::move(S);
        M->SubjectText = std::move(SubjectText);
        return *this;
    }
    // For tests where both forms are the same text.
    MessageBuilder& Subject(const std::string& S) { return Subject(S, S); }
    MessageBuilder& Size(std::int32_t Bytes)
    {
        M->Size = Bytes;
        return *this;
    }
    MessageBuilder& Account(std::string Name)
    {
        M->Account = std::move(Name);
        return *this;
    }
    MessageBuilder& Uid(std::string U)
    {
        M->UID = std::move(U);
        return *this;
    }
    std::unique_ptr<TMyMessage> Build() { return std::move(M); }
    // Implicit, so a chain can stand where an owned message is expected; it empties the builder
    // just as Build does.
    operator std::unique_ptr<TMyMessage>() { return Build(); }

private:
    std::unique_ptr<TMyMessage> M = std::make_unique<TMyMessage>();
};

// The subjects of a list, in list order.
inline std::vector<std::string> Subjects(const TMessageList& L)
{
    std::vector<std::string> R;
    for (const auto& M : L)
        R.push_back(M->Subject);
    return R;
}

inline std::unique_ptr<TAccount> MakeAccount(std::string Name, std::string Server = "pop.example.org",
                                             std::string User = "me", bool Active = true)
{
    auto A = std::make_unique<TAccount>();
    A->Name = std::move(Name);
    A->Server = std::move(Server);
    A->User = std::move(User);
    // Password and port are the same for every account made here; a test that needs others sets
    // them on the result.
    A->Password = "pw";
    A->Port = 110;
    A->Active = Active;
    return A;
}

// The keys of a rule list, in list order.
inline std::vector<std::string> Keys(const TAddressList& L)
{
    std::vector<std::string> R;
    for (const auto& I : L)
        R.push_back(I->Address);
    return R;
}

inline std::vector<std::string> Keys(const TWordList& L)
{
    std::vector<std::string> R;
    for (const auto& I : L)
        R.push_back(I->Word);
    return R;
}

inline std::unique_ptr<TAddressItem> AddressRule(std::string Address, std::string Comment = "")
{
    auto I = std::make_unique<TAddressItem>();
    I->Address = std::move(Address);
    I->Comment = std::move(Comment);
    return I;
}

inline std::unique_ptr<TWordItem> WordRule(std::string Word)
{
    auto I = std::make_unique<TWordItem>();
    I->Word = std::move(Word);
    return I;
}

}  // namespace ostrel::test
