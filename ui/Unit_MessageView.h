// One of the three message views: a table over a message list model that drags its selected rows to
// the other views, and reports drops, double-clicks and the marking keys to the main window.
#pragma once

#include <QTableView>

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

signals:
    // Rows of Source were dropped here.
    void Dropped(TMessageView* Source);
    // A double-click anywhere in the view, or Space or Delete: the first selected row's mark flips.
    void ToggleRequested();
    // Exactly one row is now selected (Row), or several (Row = -1).
    void SelectionMade(int Row);

protected:
    void startDrag(Qt::DropActions Actions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) override;

private:
    // The view a drag came from, when it is another message view.
    TMessageView* OtherSource(QDropEvent* Event) const;
    TListKind ListKind;
};

}  // namespace ostrel
