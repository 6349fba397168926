// The list of the "Deleted messages" window: a snapshot of the recycle bin's entries as a sortable
// table.
//
// A snapshot rather than live reads: the bin's entries are copied out under its lock in one go, and
// the window takes a new snapshot after each of its own actions and whenever it is shown. The texts are
// made when a row is painted. Message texts are plain text; the model never offers rich text (not even
// as a tool tip, which Qt would guess to be rich).
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "Unit_RecycleBin.h"

namespace ostrel {

class TDeletedModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { DeletedAtColumn, FromColumn, SubjectColumn, SizeColumn, AccountColumn, ReasonColumn, ColumnCount };

    explicit TDeletedModel(QObject* Parent = nullptr);

    // Shows Entries in the order of the last sort.
    void SetEntries(std::vector<TBinEntry> Entries);
    // The entry of a row; null for a row the table does not have.
    const TBinEntry* EntryAt(int Row) const;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // Texts sort without regard to case, the date and size by value; equal keys go by the time of
    // deletion and then the file name, in the same direction, so that a sort is the same every time.
    void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

private:
    // The permutation that puts Items in the current order.
    std::vector<std::size_t> SortedOrder() const;

    std::vector<TBinEntry> Items;
    int SortColumn = DeletedAtColumn;
    Qt::SortOrder Order = Qt::DescendingOrder;
};

}  // namespace ostrel
