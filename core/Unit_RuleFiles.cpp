/*
 * Stores the rule lists and the word table as counted binary records and loads them again. The
 * shared templates DecodeList and EncodeList handle the count and the walk, while each record type
 * supplies a lambda for its own fields. The fields carry no tags, so each writing lambda and its
 * reading partner must name them in the same order. Loading appends to the lists in the shared
 * state and does not clear them first, so a second load into filled lists would double the
 * entries.
 */
#include "Unit_RuleFiles.h"

#include <cstdio>
#include <memory>

#include "Unit_BinaryIO.h"
#include "Unit_DataFile.h"

namespace ostrel {
namespace {

// Count, then records; ReadOne reads one record into a new item and returns false if it was cut.
template <class TList, class TRead>
bool DecodeList(std::string_view Bytes, TList& List, TRead ReadOne)
{
    TBinaryReader R(Bytes);
    std::int32_t Count;
    if (!R.Int32(Count) || Count < 0)
        return false;
    // No reserve by Count: the file decides how many records there really are.
    for (std::int32_t i = 0; i < Count; ++i) {
        // Each record is read into a fresh item that joins the list only when complete. With a
        // count of 3 and a cut third record, the first two stay in List, the partial one is
        // released and the result is false.
        auto Item = std::make_unique<typename TList::value_type::element_type>();
        if (!ReadOne(R, *Item))
            return false;
        List.push_back(std::move(Item));
    }
    // Bytes left after the last counted record also count as damage, although every record read is
    // kept.
    return R.AtEnd();
}

template <class TList, class TWrite>
std::string EncodeList(const TList& List, TWrite WriteOne)
{
    // The count goes first because the reader relies on it to know how many records to expect.
    // Items are dereferenced unchecked, so the list must hold no empty slots.
    TBinaryWriter W;
    W.Int32(static_cast<std::int32_t>(List.size()));
    for (const auto& Item : List)
        WriteOne(W, *Item);
    return W.Take();
}

template <class TList, class TDecode>
void LoadList(TSharedState& S, std::string_view Name, TList& List, TDecode Decode)
{
    // Decode fills the live list directly, so records read before any damage remain in use even
    // though the decode reports false.
    LoadDataFile(S, Name, [&](std::string_view Bytes) { return Decode(Bytes, List); });
}

}  // namespace

std::string EncodeAddressRules(const TAddressList& List)
{
    return EncodeList(List, [](TBinaryWriter& W, const TAddressItem& I) {
        W.Text(I.Address);
        W.Text(I.Comment);
        W.Int32(I.MessageCount);
        W.Double(I.LastSeen);
        W.Int32(I.TotalSize);
    });
}

bool DecodeAddressRules(std::string_view Bytes, TAddressList& List)
{
    return DecodeList(Bytes, List, [](TBinaryReader& R, TAddressItem& I) {
        // The chain stops at the first field that cannot be read, which is how DecodeList learns
        // that a record was cut.
        return R.Text(I.Address) && R.Text(I.Comment) && R.Int32(I.MessageCount) && R.Double(I.LastSeen) &&
               R.Int32(I.TotalSize);
    });
}

std::string EncodeWordRules(const TWordList& List)
{
    return EncodeList(List, [](TBinaryWriter& W, const TWordItem& I) {
        W.Text(I.Word);
        W.Int32(I.MessageCount);
        W.Double(I.LastSeen);
        W.Int32(I.TotalSize);
    });
}

bool DecodeWordRules(std::string_view Bytes, TWordList& List)
{
    return DecodeList(Bytes, List, [](TBinaryReader& R, TWordItem& I) {
        return R.Text(I.Word) && R.Int32(I.MessageCount) && R.Double(I.LastSeen) && R.Int32(I.TotalSize);
    });
}

std::string EncodeWordTable(const TAIWordList& List)
{
    return EncodeList(List, [](TBinaryWriter& W, const TAIItem& I) {
        W.Text(I.Word);
        W.Int32(I.Weight);
    });
}

bool DecodeWordTable(std::string_view Bytes, TAIWordList& List)
{
    return DecodeList(Bytes, List, [](TBinaryReader& R, TAIItem& I) { return R.Text(I.Word) && R.Int32(I.Weight); });
}

void LoadRuleFiles(TSharedState& S)
{
    LoadList(S, WhiteAddrFile, S.WhiteAddrList, DecodeAddressRules);
    LoadList(S, BlackAddrFile, S.BlackAddrList, DecodeAddressRules);
    LoadList(S, FireAddrFile, S.FireAddrList, DecodeAddressRules);
    LoadList(S, WhiteWordFile, S.WhiteWordList, DecodeWordRules);
    LoadList(S, BlackWordFile, S.BlackWordList, DecodeWordRules);
    LoadList(S, FireWordFile, S.FireWordList, DecodeWordRules);
}

// The word table is not among these files; a change to AIWords needs SaveWordTable.
void SaveRuleFiles(TSharedState& S)
{
    SaveDataFile(S, WhiteAddrFile, EncodeAddressRules(S.WhiteAddrList));
    SaveDataFile(S, BlackAddrFile, EncodeAddressRules(S.BlackAddrList));
    SaveDataFile(S, FireAddrFile, EncodeAddressRules(S.FireAddrList));
    SaveDataFile(S, WhiteWordFile, EncodeWordRules(S.WhiteWordList));
    SaveDataFile(S, BlackWordFile, EncodeWordRules(S.BlackWordList));
    SaveDataFile(S, FireWordFile, EncodeWordRules(S.FireWordList));
}

void LoadWordTable(TSharedState& S)
{
    const std::string Supplied = S.DataDir + std::string(SuppliedWordTableFile);
    const std::string Own = S.DataDir + std::string(WordTableFile);
    if (FileExists(Supplied)) {
        if (FileExists(Own))
            std::remove(Supplied.c_str());
        else
            std::rename(Supplied.c_str(), Own.c_str());
    }
    // Has to come after the rename, or a table just taken over would not be loaded by this call.
    LoadList(S, WordTableFile, S.AIWords, DecodeWordTable);
}

void SaveWordTable(TSharedState& S) { SaveDataFile(S, WordTableFile, EncodeWordTable(S.AIWords)); }

}  // namespace ostrel
