// The three message views of the main window: what a row shows, how the lists are sorted by a header
// click, how the views share the window's height, and the model each virtual view reads its rows from.
//
// The views are virtual: the model keeps no row of its own, only the item count the window last set,
// and asks the shared list for a message when the view paints its row. Everything here runs on the UI
// thread; while a synchronisation run may be changing the lists the model reads them under
// MessagesLock.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>

#include <optional>
#include <string>

#include "Unit_SharedState.h"

namespace ostrel {

// What one row shows. Texts are Windows-1251 bytes.
struct TRowContent {
    // Shown as a red cross; an open envelope otherwise.
    bool Marked = false;
    std::string From, Subject, Size, To, Account;
    // The message's reason, shown as every cell's tooltip; empty when none was recorded.
    std::string Reason = {};
    bool operator==(const TRowContent&) const = default;
};

// The From and To columns: the bare address when there is no name; otherwise the name alone, or, with
// Fully, the name followed by the address in angle brackets.
std::string AddressText(const EmailAddressItem& A, bool Fully);

// ListViewAllData: the row of message M. The size is in kilobytes, rounded halves to even; the To
// column shows the first recipient only, and nothing for a message without recipients.
TRowContent ListViewAllData(const TMyMessage& M, bool FromFully, bool ToFully);

// The order the lists were last sorted in. Not stored: every start begins at column 0, ascending.
struct TSortState {
    int SortColumn = 0;
    bool SortDescending = false;
};

// A sender name that only repeats its address is noise in the From column and would make the From key
// sort by the address twice, so it is dropped for good (and stays dropped after the sort).
void ClearNameEqualToAddress(TMyMessage& M) noexcept;

// <0, 0 or >0 for A before, level with or after B by State's column and direction. Clears either
// sender's name when it equals its address, as above.
int CompareMessages(TMyMessage& A, TMyMessage& B, const TSortState& State);

// ListView2SpamColumnClick without the window: a second click on the same column reverses the order,
// a click on another column sorts ascending. The three current lists themselves are reordered, so that
// every other part of the program sees the new order; the caller repaints the views. Messages with
// equal keys end in no particular order. UI thread, outside a run.
void SortLists(TSharedState& S, TSortState& State, int Column);

// The background of each view: light yellow, light pink and light green.
QColor ViewBackground(TListKind Kind);
// The text colour of a row marked for deletion.
QColor MarkedTextColour(TListKind Kind);

// FormResize: how Total pixels are shared by the spam, unsorted and friends views when the spam and
// friends views take the given whole percentages. Each share is Total × percent / 100 in whole numbers,
// rounded halves to even; the unsorted view gets what remains (which is negative only when the two
// percentages together exceed 100).
struct THeights {
    int Spam, Unsorted, Friends;
    bool operator==(const THeights&) const = default;
};
THeights DivideHeights(int Total, int SpamPercent, int FriendsPercent);
// The share of Total that Part is, in whole percent rounded halves to even (Total > 0).
int PercentOfTotal(int Part, int Total);

// A virtual view's model. Row i is the message at index i of the view's list at the time the row is
// painted. The row count is the view's item count as ListsUpdate last set it, not the list's size:
// during a run the list changes under the workers, and a row past the list's current end simply shows
// nothing. Message texts are plain text; the model never offers rich text but in the tooltips, which
// escape them. Every cell's tooltip says why the message is in the list.
class TMessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum { IconColumn, FromColumn, SubjectColumn, SizeColumn, ToColumn, AccountColumn, ColumnCount };

    // The item count starts at the list's size, as the window sets it once the lists are loaded.
    TMessageListModel(TSharedState& S, TListKind Kind, QObject* Parent = nullptr);

    TListKind Kind() const;

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    // ListsUpdate for this view: when the item count differs from the list's size it becomes the size
    // and every row is repainted (the rows that stay may now show other messages); returns whether it
    // changed.
    bool ListsUpdate();

    // On while a run may be changing the lists: every read of the list then takes MessagesLock.
    void SetLockReads(bool On);
    bool LockReads() const;

    // Every row again, after a mark, a sort or a change of the From/To settings.
    void Repaint();

private:
    // The list's size, read under the lock when reads lock.
    int ListSize() const;
    // The row's content, or nothing when the list no longer reaches that row.
    std::optional<TRowContent> ReadRow(int Row) const;

    TSharedState& S;
    const TListKind ListKind;
    int Count = 0;
    bool LockingReads = false;
    QIcon MarkedIcon;
    QIcon EnvelopeIcon;
};

}  // namespace ostrel
