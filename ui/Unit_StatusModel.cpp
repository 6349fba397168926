#include <QCoreApplication>
#include <QIcon>

#include <mutex>
#include <optional>

#include "Unit_Ansi.h"
#include "Unit_RunSummary.h"
#include "Unit_Status.h"

namespace ostrel {

namespace {

// A copy of one row taken under the lock, so that the text conversion happens outside it.
std::optional<TStatusRow> RowAt(TSharedState& S, const TStatusRows& Rows, int Row)
{
    std::lock_guard Lock(S.StatusLock);
    const auto& All = Rows.All();
    if (Row < 0 || static_cast<std::size_t>(Row) >= All.size())
        return std::nullopt;
    return All[static_cast<std::size_t>(Row)];
}

}  // namespace

TStatusModel::TStatusModel(TSharedState& State, const TStatusRows& StatusRows, QObject* Parent)
    : QAbstractTableModel(Parent), S(State), Rows(StatusRows)
{
}

bool TStatusModel::Holds(const QModelIndex& Index) const
{
    return Index.isValid() && Index.model() == this && !Index.parent().isValid() && Index.row() >= 0 &&
           static_cast<std::size_t>(Index.row()) < Shown && Index.column() >= 0 && Index.column() < ColumnCount;
}

int TStatusModel::rowCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : static_cast<int>(Shown);
}

int TStatusModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ColumnCount; }

QVariant TStatusModel::data(const QModelIndex& Index, int Role) const
{
    if (!Holds(Index))
        return {};
    const bool Remark = Role == Qt::DecorationRole || Role == Qt::ToolTipRole || Role == Qt::AccessibleDescriptionRole;
    if (Role != Qt::DisplayRole && Role != PercentRole && !Remark)
        return {};
    // The view may ask for a row a new run has just cleared, before the refresh reaches it.
    const std::optional<TStatusRow> R = RowAt(S, Rows, Index.row());
    if (!R)
        return {};
    if (Remark) {
        // A connection in the clear is told beside the account, so that the status texts stay as
        // they are; the text column's tip holds the whole text, which the column may cut.
        if (Index.column() == StatusColumn && Role == Qt::ToolTipRole)
            return TranslatedStatus(FromAnsi(R->Text));
        if (Index.column() != AccountColumn || R->Security != TConnectionSecurity::Unencrypted)
            return {};
        if (Role == Qt::DecorationRole)
            return QIcon(QStringLiteral(":/icons/unlocked.svg"));
        return QCoreApplication::translate("StatusModel", "Not encrypted: the server offers no encryption, so the "
                                                          "password crossed the network in the clear");
    }
    if (Role == PercentRole)
        return Index.column() == BarColumn ? QVariant(R->Percent) : QVariant();
    switch (Index.column()) {
    case AccountColumn:
        return FromAnsi(R->Account);
    case StatusColumn:
        return TranslatedStatus(FromAnsi(R->Text));
    case BarColumn:
        return QString::number(R->Percent);
    }
    return {};
}

QVariant TStatusModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    switch (Section) {
    case AccountColumn:
        return QCoreApplication::translate("StatusModel", "Account");
    case StatusColumn:
        return QCoreApplication::translate("StatusModel", "Status");
    case BarColumn:
        return QString();
    }
    return {};
}

Qt::ItemFlags TStatusModel::flags(const QModelIndex& Index) const
{
    if (!Holds(Index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TStatusModel::Refresh()
{
    std::size_t Now = 0;
    {
        std::lock_guard Lock(S.StatusLock);
        Now = Rows.All().size();
    }
    if (Now < Shown) {
        // Only a new run takes rows away, and then it takes them all: start over.
        beginResetModel();
        Shown = Now;
        endResetModel();
        return;
    }
    // Texts of known rows may have changed any number of times; the rows are re-read on demand.
    if (Shown > 0)
        emit dataChanged(index(0, 0), index(static_cast<int>(Shown) - 1, ColumnCount - 1));
    if (Now > Shown) {
        beginInsertRows({}, static_cast<int>(Shown), static_cast<int>(Now) - 1);
        Shown = Now;
        endInsertRows();
    }
}

}  // namespace ostrel
