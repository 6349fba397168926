/*
 * Drives a table of messages that can be both the start and the target of a drag between views.
 * startDrag puts only a marker and the view's kind into the drag; OtherSource decides from the
 * marker and the source widget whether this view takes it, and the hover events and the drop ask
 * it the same question. An accepted drop moves nothing here but goes out as a signal, as do
 * marking keys, double-clicks and new selections, and the receiver does the work.
 */
#include "Unit_MessageView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

#include "Unit_DropLogic.h"

namespace ostrel {
namespace {

// Rows travel by reference to their view: the drop reads the source view's selection itself.
constexpr char RowsMime[] = "application/x-ostrel-message-rows";

}  // namespace

TMessageView::TMessageView(TListKind Kind, QWidget* Parent) : QTableView(Parent), ListKind(Kind)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(DragDrop);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
}

std::vector<std::size_t> TMessageView::SelectedRows() const
{
    std::vector<std::size_t> Rows;
    if (!selectionModel())
        return Rows;
    for (const QModelIndex& I : selectionModel()->selectedRows())
        Rows.push_back(static_cast<std::size_t>(I.row()));
    // selectedRows makes no promise about order, and the declaration promises ascending rows.
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

void TMessageView::startDrag(Qt::DropActions)
{
    if (SelectedRows().empty())
        return;
    // The drag takes over the mime data, and Qt deletes the drag itself after exec, so neither is
    // freed here.
    auto* Mime = new QMimeData;
    Mime->setData(RowsMime, QByteArray::number(static_cast<int>(ListKind)));
    auto* Drag = new QDrag(this);
    Drag->setMimeData(Mime);
    Drag->exec(Qt::MoveAction);
}

TMessageView* TMessageView::OtherSource(QDropEvent* Event) const
{
    if (!Event->mimeData()->hasFormat(RowsMime))
        return nullptr;
    // source() is null for a drag from another program; the cast also turns a foreign widget into
    // null, and both count as a refusal.
    auto* Source = qobject_cast<TMessageView*>(Event->source());
    return Source && AcceptDrop(Source->Kind(), ListKind) ? Source : nullptr;
}

void TMessageView::ListViewAllDragOver(QDropEvent* Event)
{
    if (OtherSource(Event))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TMessageView::dragEnterEvent(QDragEnterEvent* Event) { ListViewAllDragOver(Event); }

void TMessageView::dragMoveEvent(QDragMoveEvent* Event) { ListViewAllDragOver(Event); }

void TMessageView::contextMenuEvent(QContextMenuEvent* Event)
{
    if (!PopupMenu1) {
        Event->ignore();
        return;
    }
    PopupMenu1->popup(Event->globalPos());
    Event->accept();
}

void TMessageView::dropEvent(QDropEvent* Event)
{
    TMessageView* Source = OtherSource(Event);
    if (!Source) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    emit Dropped(Source);
}

void TMessageView::mouseDoubleClickEvent(QMouseEvent*) { emit ToggleRequested(); }

void TMessageView::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Space || Event->key() == Qt::Key_Delete) {
        emit ToggleRequested();
        return;
    }
    QTableView::keyPressEvent(Event);
}

void TMessageView::selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected)
{
    QTableView::selectionChanged(Selected, Deselected);
    // Only a row becoming selected changes the details; a row losing its selection leaves them.
    if (Selected.isEmpty())
        return;
    // Selected holds only the newly added rows, so the count comes from the whole selection:
    // adding a second row to a first reports -1, not the new row.
    const auto Rows = SelectedRows();
    if (Rows.size() == 1)
        emit SelectionMade(static_cast<int>(Rows.front()));
    else if (Rows.size() > 1)
        emit SelectionMade(-1);
}

}  // namespace ostrel
