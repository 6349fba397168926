// What a row of a message view shows, and the views' colours.
#include "Unit_MessageModel.h"

#include "Unit_Rounding.h"

namespace ostrel {

std::string AddressText(const EmailAddressItem& A, bool Fully)
{
    if (A.Name.empty())
        return A.Address;
    if (!Fully)
        return A.Name;
    return A.Name + " <" + A.Address + ">";
}

TRowContent ListViewAllData(const TMyMessage& M, bool FromFully, bool ToFully)
{
    TRowContent R;
    R.Marked = M.DelIt;
    R.From = AddressText(M.From, FromFully);
    R.Subject = M.Subject;
    R.Size = std::to_string(KiloBytes(M.Size));
    if (!M.Recipients.empty())
        R.To = AddressText(M.Recipients.front(), ToFully);
    R.Account = M.Account;
    R.Reason = M.Reason;
    return R;
}

QColor ViewBackground(TListKind Kind)
{
    switch (Kind) {
    case TListKind::Spam:
        return QColor(255, 247, 247);
    case TListKind::Friends:
        return QColor(230, 255, 230);
    case TListKind::Unsorted:
        break;
    }
    return QColor(255, 255, 230);
}

QColor MarkedTextColour(TListKind Kind)
{
    // The friends view's green background needs a darker red for the same contrast.
    return Kind == TListKind::Friends ? QColor(94, 0, 0) : QColor(128, 0, 0);
}

}  // namespace ostrel
