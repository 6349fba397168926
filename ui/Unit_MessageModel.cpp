// The model a virtual message view reads its rows from.
#include "Unit_MessageModel.h"

#include <QBrush>

#include <limits>
#include <mutex>

#include "Unit_Ansi.h"
#include "Unit_Reasons.h"
#include "Unit_RunSummary.h"

namespace ostrel {

TMessageListModel::TMessageListModel(TSharedState& State, TListKind Kind, QObject* Parent)
    : QAbstractTableModel(Parent),
      S(State),
      ListKind(Kind),
      MarkedIcon(QStringLiteral(":/icons/marked.svg")),
      EnvelopeIcon(QStringLiteral(":/icons/envelope.svg"))
{
    // Count is the number of rows the views have been told of, not the live size of the list. The
    // two may differ until ListsUpdate is called.
    Count = ListSize();
}

TListKind TMessageListModel::Kind() const { return ListKind; }

// The model is a flat table: a valid parent is a cell, and cells have no rows or columns beneath
// them.
int TMessageListModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : Count; }

int TMessageListModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ColumnCount; }

int TMessageListModel::ListSize() const
{
    // Locked only when LockingReads is on. A std::mutex cannot be taken twice by one thread, so
    // code that already holds MessagesLock must have it switched off before the model is read.
    std::unique_lock<std::mutex> Lock(S.MessagesLock, std::defer_lock);
    if (LockingReads)
        Lock.lock();
    const std::size_t Size = S.CurrentList(ListKind).size();
    // Qt counts rows in int, so a larger size is cut to the greatest int instead of wrapping to a
    // negative number.
    return Size > std::size_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(Size);
}

// Builds the row's content while the lock is held, so no reference into the list is handed out.
std::optional<TRowContent> TMessageListModel::ReadRow(int Row) const
{
    std::unique_lock<std::mutex> Lock(S.MessagesLock, std::defer_lock);
    if (LockingReads)
        Lock.lock();
    const TMessageList& L = S.CurrentList(ListKind);
    // Checked against the live list and not Count: if the views still know 10 rows and the list
    // has shrunk to 7, a request for row 8 gets nothing and the cell is left blank.
    if (Row < 0 || std::size_t(Row) >= L.size())
        return std::nullopt;
    return ListViewAllData(*L[std::size_t(Row)], S.OptionsRecord.FromFully, S.OptionsRecord.ToFully);
}

// ListView1Data, ListView2SpamData and ListView3FriendsData: the three views share this model class, so
// their row requests all land here, each model reading its own list. The foreground colour given for a
// marked row is what ListView1CustomDrawItem, ListView2SpamCustomDrawItem and
// ListView3FriendsCustomDrawItem do before a row is drawn.
QVariant TMessageListModel::data(const QModelIndex& Index, int Role) const
{
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int Column = Index.column();
    // Views ask for many roles per cell. Those that do not depend on the message are answered
    // first, without taking the lock or formatting a row.
    const bool Wanted = Role == Qt::DisplayRole || Role == Qt::ForegroundRole || Role == Qt::ToolTipRole ||
                        (Column == IconColumn && (Role == Qt::DecorationRole || Role == Qt::AccessibleTextRole));
    if (!Wanted) {
        if (Role == Qt::TextAlignmentRole && Column == SizeColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    const std::optional<TRowContent> Row = ReadRow(Index.row());
    if (!Row)
        return {};
    switch (Role) {
    case Qt::DecorationRole:
        return Row->Marked ? MarkedIcon : EnvelopeIcon;
    case Qt::AccessibleTextRole:
        // The icon column has no text; a screen reader still learns the mark.
        return Row->Marked ? tr("Marked for deletion") : tr("Not marked");
    case Qt::ForegroundRole:
        if (Row->Marked)
            return QBrush(MarkedTextColour(ListKind));
        return {};
    case Qt::ToolTipRole:
        // Always rich text, escaped: a tooltip that merely looks like markup would be taken for it, and
        // a reason may quote a spam subject's "<b>". Rich text also wraps a long reason.
        return QStringLiteral("<p>%1</p>").arg(TranslatedReason(FromAnsi(ShownReason(Row->Reason))).toHtmlEscaped());
    // Only DisplayRole gets this far; the switch below picks its text by column, and the icon
    // column has none.
    default:
        break;
    }
    switch (Column) {
    case FromColumn:
        return FromAnsi(Row->From);
    case SubjectColumn:
        return FromAnsi(Row->Subject);
    case SizeColumn:
        return FromAnsi(Row->Size);
    case ToColumn:
        return FromAnsi(Row->To);
    case AccountColumn:
        return FromAnsi(Row->Account);
    default:
        return {};
    }
}

QVariant TMessageListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= ColumnCount)
        return {};
    if (Role == Qt::DisplayRole) {
        // Indexed by column, so the order must match the column constants. QT_TR_NOOP only marks
        // the words for translation; tr looks them up at each call.
        static const char* const Captions[ColumnCount] = {"",
                                                          QT_TR_NOOP("From"),
                                                          QT_TR_NOOP("Subject"),
                                                          QT_TR_NOOP("Size"),
                                                          QT_TR_NOOP("To"),
                                                          QT_TR_NOOP("Account")};
        return tr(Captions[Section]);
    }
    if (Role == Qt::AccessibleTextRole && Section == IconColumn)
        return tr("Mark");
    if (Role == Qt::TextAlignmentRole && Section == SizeColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags TMessageListModel::flags(const QModelIndex& Index) const
{
    if (!checkIndex(Index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    // Rows can be selected and dragged but not edited.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
}

// Brings the row count the views know into line with the list and tells whether it changed. An
// equal size returns false and signals nothing, so a caller that replaced messages one for one has
// to call Repaint itself.
bool TMessageListModel::ListsUpdate()
{
    const int Size = ListSize();
    if (Size == Count)
        return false;
    if (Size > Count) {
        // The difference is always reported at the end: going from 5 rows to 8 inserts rows 5 to
        // 7, and going back removes the same ones. Count must change between the begin and end
        // calls, as Qt requires.
        beginInsertRows({}, Count, Size - 1);
        Count = Size;
        endInsertRows();
    } else {
        beginRemoveRows({}, Size, Count - 1);
        Count = Size;
        endRemoveRows();
    }
    // The messages added or removed may have been anywhere in the list, so the rows that remain
    // can now show different ones and are all read again.
    Repaint();
    return true;
}

// Applies to the reads that follow; it takes no lock itself.
void TMessageListModel::SetLockReads(bool On) { LockingReads = On; }

bool TMessageListModel::LockReads() const { return LockingReads; }

void TMessageListModel::Repaint()
{
    // An empty model has no last row to build an index from, so nothing is emitted for it.
    if (Count > 0)
        emit dataChanged(index(0, 0), index(Count - 1, ColumnCount - 1));
}

}  // namespace ostrel
