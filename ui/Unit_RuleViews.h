// The six rule views of the options dialog: each row drawn on demand from its list, and the column
// sorts that reorder all three lists of a kind in place.
#pragma once

#include <QAbstractTableModel>

#include <string>
#include <variant>

#include "Unit_SharedState.h"

namespace ostrel {

// Which column the lists of one kind were last sorted by and which way. One state for the three
// address lists and one for the three word lists, kept until exit and never stored.
struct TRuleSort {
    int Column = 0;
    bool Descending = false;
    // A click on column C: the same column again turns the order round, another one sorts ascending.
    // So the first click on column 0 sorts descending, since column 0 ascending is where a run starts.
    void Click(int C) noexcept;
};

// <0, 0, >0 for a before, equal to or after b by the given column: text columns by CompareText,
// counts and sizes by value ("Kb" by the exact bytes, not the rounded figure).
//   address lists: 0 Address, 1 Comment, 2 MessageCount, 3 TotalSize
//   word lists:    0 Word, 1 MessageCount, 2 TotalSize
int CompareAddressItems(const TAddressItem& a, const TAddressItem& b, int Column) noexcept;
int CompareWordItems(const TWordItem& a, const TWordItem& b, int Column) noexcept;

// Sorts the white, black and fiery lists of one kind in place, whichever view was clicked. The order is
// the lists' own from then on, also in their files; equal keys end in no particular order.
void SortAddressLists(TSharedState& S, const TRuleSort& Sort);
void SortWordLists(TSharedState& S, const TRuleSort& Sort);

// The text of one cell, as Windows-1251 bytes.
std::string AddressCell(const TAddressItem& Item, int Column);
std::string WordCell(const TWordItem& Item, int Column);

// A rule view's model: the row count is what the last Refresh set, and every cell is read from the list
// when it is painted, so a long list costs nothing until it is scrolled.
class TRuleListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TRuleListModel(TAddressList& List, QObject* Parent = nullptr);
    explicit TRuleListModel(TWordList& List, QObject* Parent = nullptr);

    bool IsAddressList() const noexcept { return std::holds_alternative<TAddressList*>(List); }
    std::size_t ListSize() const noexcept;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;

    // The row count becomes the list's size (the view's selection and current row survive when the count
    // is unchanged; otherwise the caller puts them back).
    void Refresh();
    // Every row again, after a sort: the rows stay, their items moved.
    void Repaint();

private:
    std::variant<TAddressList*, TWordList*> List;
    int Rows = 0;
};

}  // namespace ostrel
