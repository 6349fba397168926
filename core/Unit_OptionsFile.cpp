/*
 * Turns the settings record into its packed form and back, and loads, saves or resets the copy in
 * the shared state. Loading decodes into a local record and replaces the shared one only when the
 * bytes are long enough and carry the expected mark. EncodeOptions and DecodeOptions must handle
 * the fields in the same order and widths, because nothing in the bytes names them.
 */
#include "Unit_OptionsFile.h"

#include "Unit_BinaryIO.h"
#include "Unit_DataFile.h"

namespace ostrel {

std::string EncodeOptions(const TOptionsRecord& R)
{
    TBinaryWriter W;
    W.Int32(R.OptionsMark);
    W.Int32(R.SpamListPercent);
    W.Int32(R.FriendsListPercent);
    W.Bool(R.ShowHeadersPanel);
    W.Bool(R.TrayOnMinimize);
    W.Bool(R.CheckMailOnStart);
    W.Bool(R.LaunchMailClient);
    W.Int32(R.BlackListPeriod);
    W.Bool(R.FromFully);
    W.Bool(R.ToFully);
    W.Bool(R.PlaySound);
    W.Bool(R.ShowWelcome);
    W.Byte(R.WindowState);
    W.Int32(R.WindowLeft);
    W.Int32(R.WindowTop);
    W.Int32(R.WindowWidth);
    W.Int32(R.WindowHeight);
    // Pads the record to its full length: 24 bytes up to ShowWelcome, 1 for WindowState and 16 for
    // the window geometry make 41, and these 3 make 44.
    W.Raw(std::string_view("\0\0\0", 3));
    return W.Take();
}

bool DecodeOptions(std::string_view Bytes, TOptionsRecord& Out)
{
    if (Bytes.size() < OptionsRecordBytes)
        return false;
    TBinaryReader R(Bytes.substr(0, OptionsRecordBytes));
    TOptionsRecord O;
    R.Int32(O.OptionsMark);
    R.Int32(O.SpamListPercent);
    R.Int32(O.FriendsListPercent);
    R.Bool(O.ShowHeadersPanel);
    R.Bool(O.TrayOnMinimize);
    R.Bool(O.CheckMailOnStart);
    R.Bool(O.LaunchMailClient);
    R.Int32(O.BlackListPeriod);
    R.Bool(O.FromFully);
    R.Bool(O.ToFully);
    R.Bool(O.PlaySound);
    R.Bool(O.ShowWelcome);
    R.Byte(O.WindowState);
    R.Int32(O.WindowLeft);
    R.Int32(O.WindowTop);
    R.Int32(O.WindowWidth);
    R.Int32(O.WindowHeight);
    if (!R.Ok())
        return false;
    // A value no version writes falls back to its default, field by field, so that one bad value
    // neither loses the rest nor reaches the window (negative heights, a window of no size).
    const TOptionsRecord D;
    const auto InRange = [](std::int32_t V, std::int32_t Low, std::int32_t High) { return V >= Low && V <= High; };
    // The two shares are judged together: 70 and 40 are each in range, but their sum of 110 would
    // leave nothing for the third view, so both go back to 50 and 35.
    if (!InRange(O.SpamListPercent, 0, 100) || !InRange(O.FriendsListPercent, 0, 100) ||
        O.SpamListPercent + O.FriendsListPercent > 100) {
        O.SpamListPercent = D.SpamListPercent;
        O.FriendsListPercent = D.FriendsListPercent;
    }
    if (O.BlackListPeriod < 0)
        O.BlackListPeriod = D.BlackListPeriod;
    if (O.WindowState > 2)
        O.WindowState = D.WindowState;
    if (O.WindowWidth <= 0 || O.WindowHeight <= 0) {
        O.WindowWidth = D.WindowWidth;
        O.WindowHeight = D.WindowHeight;
    }
    // Out is assigned only here, so a failed decode leaves the caller's record as it was.
    Out = O;
    return true;
}

void ResetOptions(TSharedState& S)
{
    S.OptionsRecord = TOptionsRecord{};
    SaveOptions(S);
}

void LoadOptions(TSharedState& S)
{
    bool Usable = false;
    const TLoadOutcome Outcome = LoadDataFile(S, OptionsFile, [&S, &Usable](std::string_view Bytes) {
        TOptionsRecord R;
        // DecodeOptions does not judge the mark, so a foreign record of sufficient length is
        // turned away here.
        Usable = DecodeOptions(Bytes, R) && R.OptionsMark == OptionsMarkValue;
        if (Usable)
            S.OptionsRecord = R;
        return Usable;
    });
    if (Outcome == TLoadOutcome::Unreadable || Usable)
        return;  // an unreadable file keeps the defaults in memory and is not replaced
    ResetOptions(S);
}

void SaveOptions(TSharedState& S) { SaveDataFile(S, OptionsFile, EncodeOptions(S.OptionsRecord)); }

}  // namespace ostrel
