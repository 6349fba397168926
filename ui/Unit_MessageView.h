// One of the three message views: a table over a message list model that drags its selected rows to
// the other views, and reports drops, double-clicks and the marking keys to the main window.
#pragma once

#include <QTableView>

class QMenu;

#include <cstddef>
#include <vector>

#include "Unit_SharedState.h"

namespace ostrel {

class TMessageView final : public QTableView {
    Q_OBJECT
public:
    TMessageView(TListKind Kind, QWidget* Parent = nullptr);
    TListKind Kind() const { return ListKind; }
    // The selected rows, ascending.
    std::vector<std::size_t> SelectedRows() const;
    // The context menu, for the mouse and the Menu key alike; none until the window gives one.
    QMenu* PopupMenu1 = nullptr;

signals:
    // Rows of Source were dropped here.
    void Dropped(TMessageView* Source);
    // A double-click anywhere in the view, or Space or Delete: the first selected row's mark flips.
    void ToggleRequested();
    // Exactly one row is now selected (Row), or several (Row = -1).
    void SelectionMade(int Row);

protected:
    void startDrag(Qt::DropActions Actions) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) override;

private:
    // The view a drag came from, when it is another message view.
    TMessageView* OtherSource(QDropEvent* Event) const;
    // Whether a drag entering or moving over the view may drop here: rows of another message view.
    void ListViewAllDragOver(QDropEvent* Event);
    TListKind ListKind;
};

}  // namespace ostrel
