/*
 * Feeds Qt table views from address and word lists that live elsewhere, and sorts those lists. A
 * click on a header updates a TRuleSort, which SortAddressLists or SortWordLists then applies to
 * the three lists of its kind. The model keeps a pointer to one list and a row count of its own,
 * and fetches cell text through AddressCell or WordCell on request. Sorting emits no signal, so a
 * model over a sorted list shows the new order reliably only after Repaint or Refresh.
 */
#include "Unit_RuleViews.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

#include "Unit_Ansi.h"
#include "Unit_Rounding.h"
#include "Unit_Text.h"

namespace ostrel {

namespace {

template <typename T>
int CompareNumbers(T a, T b) noexcept
{
    // Built on < alone: a subtraction could overflow, or wrap for unsigned sizes.
    return a < b ? -1 : (b < a ? 1 : 0);
}

template <typename TList, typename Compare>
void SortList(TList& L, const TRuleSort& Sort, Compare Cmp)
{
    // The elements are dereferenced for the comparison, so none may be null.
    std::sort(L.begin(), L.end(), [&](const auto& a, const auto& b) {
        const int R = Cmp(*a, *b, Sort.Column);
        // Both directions are strict, so equal items yield false either way. Negating the
        // ascending test instead would put equal items before each other, which std::sort does not
        // allow.
        return Sort.Descending ? R > 0 : R < 0;
    });
}

// Shown translated with the context "RuleViews".
const char* const AddressHeaders[] = {QT_TRANSLATE_NOOP("RuleViews", "Address"),
                                      QT_TRANSLATE_NOOP("RuleViews", "Comment"),
                                      QT_TRANSLATE_NOOP("RuleViews", "Messages"),
                                      QT_TRANSLATE_NOOP("RuleViews", "Kb")};
// The order must match the column numbers in CompareWordItems and WordCell, and the array's length
// is the column count.
const char* const WordHeaders[] = {QT_TRANSLATE_NOOP("RuleViews", "Word"), QT_TRANSLATE_NOOP("RuleViews", "Messages"),
                                   QT_TRANSLATE_NOOP("RuleViews", "Kb")};

}  // namespace

void TRuleSort::Click(int C) noexcept
{
    // Must run before Column is overwritten. From column 0 ascending, clicks on 2, 2, 0 give 2
    // ascending, 2 descending, 0 ascending.
    Descending = C == Column ? !Descending : false;
    Column = C;
}

int CompareAddressItems(const TAddressItem& a, const TAddressItem& b, int Column) noexcept
{
    switch (Column) {
    case 0: return CompareText(a.Address, b.Address);
    case 1: return CompareText(a.Comment, b.Comment);
    case 2: return CompareNumbers(a.MessageCount, b.MessageCount);
    case 3: return CompareNumbers(a.TotalSize, b.TotalSize);
    // An unknown column makes all items equal, which is still a valid ordering for the sort.
    default: return 0;
    }
}

int CompareWordItems(const TWordItem& a, const TWordItem& b, int Column) noexcept
{
    switch (Column) {
    case 0: return CompareText(a.Word, b.Word);
    case 1: return CompareNumbers(a.MessageCount, b.MessageCount);
    case 2: return CompareNumbers(a.TotalSize, b.TotalSize);
    default: return 0;
    }
}

void SortAddressLists(TSharedState& S, const TRuleSort& Sort)
{
    for (TAddressList* L : {&S.WhiteAddrList, &S.BlackAddrList, &S.FireAddrList})
        SortList(*L, Sort, CompareAddressItems);
}

void SortWordLists(TSharedState& S, const TRuleSort& Sort)
{
    for (TWordList* L : {&S.WhiteWordList, &S.BlackWordList, &S.FireWordList})
        SortList(*L, Sort, CompareWordItems);
}

std::string AddressCell(const TAddressItem& Item, int Column)
{
    switch (Column) {
    case 0: return Item.Address;
    case 1: return Item.Comment;
    case 2: return std::to_string(Item.MessageCount);
    case 3: return std::to_string(KiloBytes(Item.TotalSize));
    default: return {};
    }
}

std::string WordCell(const TWordItem& Item, int Column)
{
    switch (Column) {
    case 0: return Item.Word;
    case 1: return std::to_string(Item.MessageCount);
    case 2: return std::to_string(KiloBytes(Item.TotalSize));
    default: return {};
    }
}

// The list is borrowed and must outlive the model. Rows starts at its current size, so a new model
// needs no Refresh first.
TRuleListModel::TRuleListModel(TAddressList& L, QObject* Parent)
    : QAbstractTableModel(Parent), List(&L), Rows(static_cast<int>(L.size()))
{
}

TRuleListModel::TRuleListModel(TWordList& L, QObject* Parent)
    : QAbstractTableModel(Parent), List(&L), Rows(static_cast<int>(L.size()))
{
}

std::size_t TRuleListModel::ListSize() const noexcept
{
    return std::visit([](const auto* L) { return L->size(); }, List);
}

// A table's cells have no children, so a valid parent has no rows.
int TRuleListModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : Rows; }

int TRuleListModel::columnCount(const QModelIndex& Parent) const
{
    if (Parent.isValid())
        return 0;
    return IsAddressList() ? int(std::size(AddressHeaders)) : int(std::size(WordHeaders));
}

// ListViewWhiteAddrListData, ListViewBlackAddrListData, ListViewFireAddrListData,
// ListViewWhiteWordListData, ListViewBlackWordListData and ListViewFireWordListData: the six rule views
// share this model class, so each one's row requests land here, on the model of its own list.
QVariant TRuleListModel::data(const QModelIndex& Index, int Role) const
{
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto Row = static_cast<std::size_t>(Index.row());
    // checkIndex tests against Rows, which can lag behind the list. If Rows is 10 and the list has
    // shrunk to 7, row 8 passes that check but must not be read.
    if (Row >= ListSize())
        return {};
    if (Role == Qt::TextAlignmentRole) {
        // Counts and sizes follow the text columns: two of those for addresses, one for words.
        const int FirstNumber = IsAddressList() ? 2 : 1;
        return Index.column() >= FirstNumber ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    }
    if (Role != Qt::DisplayRole && Role != Qt::ToolTipRole)
        return {};
    // Read through const lists: painting leaves their indexes as they are.
    if (const auto* A = std::get_if<TAddressList*>(&List))
        return FromAnsi(AddressCell(*std::as_const(**A)[Row], Index.column()));
    return FromAnsi(WordCell(*std::as_const(*std::get<TWordList*>(List))[Row], Index.column()));
}

QVariant TRuleListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    // The bounds check protects the header array lookup below.
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 || Section >= columnCount())
        return {};
    return QCoreApplication::translate("RuleViews",
                                       IsAddressList() ? AddressHeaders[Section] : WordHeaders[Section]);
}

void TRuleListModel::Refresh()
{
    const int Size = static_cast<int>(ListSize());
    if (Size == Rows) {
        Repaint();
        return;
    }
    // Rows may change only between these two calls, so that views drop their old indexes along
    // with the old count.
    beginResetModel();
    Rows = Size;
    endResetModel();
}

void TRuleListModel::Repaint()
{
    // With no rows the last index would be row -1, which is invalid.
    if (Rows > 0)
        emit dataChanged(index(0, 0), index(Rows - 1, columnCount() - 1));
}

}  // namespace ostrel
