/*
 * Gives a marked list widget accessible interfaces of its own: the list is a table of one column
 * and each row an item that can be ticked. TAccountList makes the row interfaces on demand,
 * registers them with Qt and keeps their ids in Rows, where position i stands for row i. A row
 * holds only the list and its number and looks the item up on each call. Selecting and ticking go
 * back through the widget, so its usual signals follow.
 */
#include "Unit_AccountRows.h"

#include <QAccessibleWidget>
#include <QListWidget>
#include <QPointer>

#include <vector>

namespace ostrel {
namespace {

// The factory is asked about objects of every kind; this property picks out the lists that want
// these rows.
constexpr char Marker[] = "ostrelAccountRows";

class TAccountRow final : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleTableCellInterface {
public:
    TAccountRow(QListWidget* TheList, int TheRow) : List(TheList), Row(TheRow) {}

    // A row past the end is invalid for now, but becomes valid again if the list grows back to it.
    bool isValid() const override { return Item() != nullptr; }
    // A list item is no QObject, so there is none to report.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return List ? List->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return List ? QAccessible::queryAccessibleInterface(List) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text T) const override
    {
        const QListWidgetItem* I = Item();
        return I && T == QAccessible::Name ? I->text() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        QListWidgetItem* I = Item();
        if (!I)
            return {};
        // visualItemRect counts from the viewport, so the viewport, not the list, has to map it to
        // the screen.
        const QRect R = List->visualItemRect(I);
        return {List->viewport()->mapToGlobal(R.topLeft()), R.size()};
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State St;
        QListWidgetItem* I = Item();
        if (!I) {
            St.invalid = true;
            return St;
        }
        St.selectable = St.focusable = St.checkable = true;
        St.selected = I->isSelected();
        // The keyboard focus belongs to the list; the current row passes for focused while the
        // list has it.
        St.focused = List->hasFocus() && List->currentItem() == I;
        St.checked = I->checkState() == Qt::Checked;
        St.invisible = !List->isVisible();
        return St;
    }

    // The cast must be made here: each base lies at its own address within the object, and a void
    // pointer made from plain "this" could point to the wrong one.
    void* interface_cast(QAccessible::InterfaceType T) override
    {
        if (T == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (T == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    // A row of the list's one column, for the tools that select it through the table.
    bool isSelected() const override
    {
        const QListWidgetItem* I = Item();
        return I && I->isSelected();
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return Row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    QStringList actionNames() const override { return {toggleAction()}; }

    void doAction(const QString& Name) override
    {
        QListWidgetItem* I = Item();
        if (Name != toggleAction() || !I)
            return;
        // What a click on the box does: its row becomes the selected one, then the tick flips.
        List->setCurrentItem(I);
        // Setting the state through the item makes the list emit itemChanged. A partly ticked row
        // would become ticked.
        I->setCheckState(I->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

    QStringList keyBindingsForAction(const QString& Name) const override
    {
        return Name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    // The guarded pointer turns null when the list is destroyed, and a rebuilt list may be
    // shorter, so each caller has to handle null.
    QListWidgetItem* Item() const { return List && Row < List->count() ? List->item(Row) : nullptr; }

    QPointer<QListWidget> List;
    const int Row;
};

// A row's interface stands for a place in the list, not an account: it is made when first asked for and
// shows whatever row is at its place, so the rows can be rebuilt under it. The list is a table of one
// column as the stock list is, so that a tool selects an account without keys (the accessibility bus
// offers a list's row selection through the table).
class TAccountList final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TAccountList(QListWidget* List) : QAccessibleWidget(List, QAccessible::List) {}
    ~TAccountList() override
    {
        // The rows have no QObject whose end would make Qt drop them, so they are removed by hand.
        for (QAccessible::Id Id : Rows)
            QAccessible::deleteAccessibleInterface(Id);
    }

    int childCount() const override { return List()->count(); }

    QAccessibleInterface* child(int Index) const override
    {
        if (Index < 0 || Index >= childCount())
            return nullptr;
        // Fills up all places before Index too: if row 3 is asked for first, rows 0 to 3 are made.
        // This keeps position and row number equal. Entries are not removed when the list shrinks.
        while (Rows.size() <= static_cast<std::size_t>(Index))
            Rows.push_back(QAccessible::registerAccessibleInterface(new TAccountRow(List(), static_cast<int>(Rows.size()))));
        return QAccessible::accessibleInterface(Rows[static_cast<std::size_t>(Index)]);
    }

    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        // Compares addresses, which works because child gives the same interface each time. A row
        // left over from a longer list yields -1.
        for (std::size_t i = 0; i < Rows.size(); ++i)
            if (QAccessible::accessibleInterface(Rows[i]) == Child)
                return Child->isValid() ? static_cast<int>(i) : -1;
        return -1;
    }

    QAccessibleInterface* childAt(int X, int Y) const override
    {
        // Screen coordinates are mapped to the viewport because indexAt expects them there.
        const QModelIndex At = List()->indexAt(List()->viewport()->mapFromGlobal(QPoint(X, Y)));
        return At.isValid() ? child(At.row()) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType T) override
    {
        // Other interfaces are left to the base class, so the widget keeps what Qt already offers
        // for it.
        return T == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                                : QAccessibleWidget::interface_cast(T);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // child checks the row's range, so only the column is checked here.
    QAccessibleInterface* cellAt(int Row, int Column) const override { return Column == 0 ? child(Row) : nullptr; }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> Cells;
        for (int Row : selectedRows())
            Cells.push_back(child(Row));
        return Cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> Selected;
        for (int Row = 0; Row < List()->count(); ++Row)
            if (List()->item(Row)->isSelected())
                Selected.push_back(Row);
        return Selected;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int Row) const override
    {
        return Row >= 0 && Row < List()->count() && List()->item(Row)->isSelected();
    }
    // What a click on the row does: it becomes the current and only selected account.
    bool selectRow(int Row) override
    {
        if (Row < 0 || Row >= List()->count())
            return false;
        List()->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
        return true;
    }
    bool selectColumn(int) override { return false; }
    // The dialog always has an account selected while there is one, as a click cannot unselect it either.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Nothing to update: rows and counts are read from the list whenever they are asked for.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // The cast holds because the constructor accepts nothing but a QListWidget.
    QListWidget* List() const { return static_cast<QListWidget*>(widget()); }
    // Mutable because child is const yet makes rows on first use.
    mutable std::vector<QAccessible::Id> Rows;
};

QAccessibleInterface* AccountRowsFactory(const QString&, QObject* Object)
{
    auto* List = qobject_cast<QListWidget*>(Object);
    return List && List->property(Marker).toBool() ? new TAccountList(List) : nullptr;
}

}  // namespace

// Call it before anything asks for this list's accessible interface: Qt keeps the one it made
// first, so a later mark would have no effect. The factory is installed once, however many lists
// are marked.
void UseAccountRowsFor(QListWidget* List)
{
    static const bool Installed = [] {
        QAccessible::installFactory(AccountRowsFactory);
        return true;
    }();
    (void)Installed;
    List->setProperty(Marker, true);
}

}  // namespace ostrel
