/*
 * Serves a snapshot of bin entries to a Qt view as a flat, read-only table that sorts its own
 * rows. SetEntries replaces the snapshot and sort reorders it; both take the new order from
 * SortedOrder, which reads the stored column and direction, so a fresh snapshot keeps the user's
 * last sort. Items is physically kept in display order, so a row number is directly an index into
 * it, and data converts an entry to texts only when asked.
 */
#include "Unit_DeletedModel.h"

#include <algorithm>
#include <climits>
#include <numeric>

#include "Unit_Ansi.h"
#include "Unit_DeletedLogic.h"

namespace ostrel {

TDeletedModel::TDeletedModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void TDeletedModel::SetEntries(std::vector<TBinEntry> Entries)
{
    // A reset invalidates the view's indexes and selection, since old rows need not match any new
    // one.
    beginResetModel();
    Items = std::move(Entries);
    // SortedOrder reads Items, so the new entries must be stored before this call and may be moved
    // out only after it.
    const std::vector<std::size_t> Order = SortedOrder();
    std::vector<TBinEntry> Sorted;
    Sorted.reserve(Items.size());
    for (std::size_t I : Order)
        Sorted.push_back(std::move(Items[I]));
    Items = std::move(Sorted);
    endResetModel();
}

// The pointer goes into Items, so it is good only until the next SetEntries or sort.
const TBinEntry* TDeletedModel::EntryAt(int Row) const
{
    return Row >= 0 && static_cast<std::size_t>(Row) < Items.size() ? &Items[static_cast<std::size_t>(Row)] : nullptr;
}

int TDeletedModel::rowCount(const QModelIndex& Parent) const
{
    // Cells have no children: a valid parent gets 0 rows, as Qt expects of a table. The count is
    // capped because Qt counts rows in int.
    return Parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(Items.size(), INT_MAX));
}

int TDeletedModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ColumnCount; }

QVariant TDeletedModel::data(const QModelIndex& Index, int Role) const
{
    // Rejects indexes of another model or outside the table, so the row can index Items below
    // without a further check.
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (Role == Qt::TextAlignmentRole && Index.column() == SizeColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    // The reason column's tip is the sentence of the rule that sent the message away.
    if (Role == Qt::ToolTipRole && Index.column() == ReasonColumn) {
        const QString Why = DeletedRowTexts(Items[static_cast<std::size_t>(Index.row())]).Why;
        return Why.isEmpty() ? QVariant() : QVariant(Why);
    }
    if (Role != Qt::DisplayRole)
        return {};
    const TDeletedRow R = DeletedRowTexts(Items[static_cast<std::size_t>(Index.row())]);
    switch (Index.column()) {
    case DeletedAtColumn:
        return R.DeletedAt;
    case FromColumn:
        return R.From;
    case SubjectColumn:
        return R.Subject;
    case SizeColumn:
        return R.Size;
    case AccountColumn:
        return R.Account;
    case ReasonColumn:
        return R.Reason;
    }
    return {};
}

QVariant TDeletedModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount)
        return {};
    if (Role == Qt::DisplayRole) {
        static const char* const Captions[ColumnCount] = {QT_TR_NOOP("Deleted at"), QT_TR_NOOP("From"),
                                                          QT_TR_NOOP("Subject"),    QT_TR_NOOP("Size"),
                                                          QT_TR_NOOP("Account"),    QT_TR_NOOP("Reason")};
        // QT_TR_NOOP only marks the captions for translation; tr looks them up at each call.
        return tr(Captions[Section]);
    }
    if (Role == Qt::TextAlignmentRole && Section == SizeColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags TDeletedModel::flags(const QModelIndex& Index) const
{
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// Sorts positions instead of entries, so Items stays untouched: element N of the result is the
// present position of the entry that belongs in row N.
std::vector<std::size_t> TDeletedModel::SortedOrder() const
{
    // Text keys are made once, not at every comparison: a full bin holds thousands of entries.
    std::vector<QString> Keys;
    if (SortColumn != DeletedAtColumn && SortColumn != SizeColumn) {
        Keys.reserve(Items.size());
        for (const TBinEntry& E : Items)
            Keys.push_back(SortColumn == FromColumn      ? FromAnsi(E.From)
                           : SortColumn == SubjectColumn ? FromAnsi(E.Subject)
                           : SortColumn == AccountColumn ? FromAnsi(E.Account)
                                                         : FromAnsi(ReasonText(E.Reason)));
    }
    // Keys is indexed by position in Items, like A and B. Descending tests C > 0 rather than
    // negating the ascending result, because std::sort needs false for equal elements in both
    // directions.
    const auto Compare = [&](std::size_t A, std::size_t B) {
        const TBinEntry& X = Items[A];
        const TBinEntry& Y = Items[B];
        int C = 0;
        if (SortColumn == SizeColumn)
            C = X.Size < Y.Size ? -1 : X.Size > Y.Size ? 1 : 0;
        else if (!Keys.empty())
            C = Keys[A].compare(Keys[B], Qt::CaseInsensitive);
        if (C == 0)
            C = X.DeletedAt < Y.DeletedAt ? -1 : X.DeletedAt > Y.DeletedAt ? 1 : 0;
        if (C == 0)
            C = X.File.compare(Y.File);
        return Order == Qt::AscendingOrder ? C < 0 : C > 0;
    };
    std::vector<std::size_t> Permutation(Items.size());
    std::iota(Permutation.begin(), Permutation.end(), std::size_t(0));
    std::sort(Permutation.begin(), Permutation.end(), Compare);
    return Permutation;
}

void TDeletedModel::sort(int Column, Qt::SortOrder NewOrder)
{
    if (Column < 0 || Column >= ColumnCount)
        return;
    // Must come before any change: views answer this signal by saving their selection as
    // persistent indexes, which are remapped below.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    SortColumn = Column;
    Order = NewOrder;
    const std::vector<std::size_t> Permutation = SortedOrder();
    // The inverse of Permutation, from old row to new. With Permutation {2, 0, 1} it becomes {1,
    // 2, 0}: the entry selected in row 2 is found in row 0 afterwards.
    std::vector<int> NewRowOf(Items.size());
    std::vector<TBinEntry> Sorted;
    Sorted.reserve(Items.size());
    for (std::size_t To = 0; To < Permutation.size(); ++To) {
        NewRowOf[Permutation[To]] = static_cast<int>(To);
        Sorted.push_back(std::move(Items[Permutation[To]]));
    }
    Items = std::move(Sorted);
    // The selection and the current row follow their entries to where the sort put them.
    const QModelIndexList Before = persistentIndexList();
    QModelIndexList After;
    After.reserve(Before.size());
    for (const QModelIndex& I : Before)
        After.push_back(index(NewRowOf[static_cast<std::size_t>(I.row())], I.column()));
    changePersistentIndexList(Before, After);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace ostrel
