/*
 * Gives a marked list widget its own accessibility tree: the list answers for its rows, and a row
 * offers one action that flips its tick box. UseAccountRowsFor marks the list and installs the
 * factory, which Qt asks when something first wants the list's interface. TAccountList then makes
 * row interfaces on demand and keeps their ids, while a row looks its item up afresh on each call.
 * Rows can therefore be added, removed or rebuilt without telling these objects: one whose place
 * is gone reports itself invalid.
 */
#include "Unit_AccountRows.h"

#include <QAccessibleWidget>
#include <QListWidget>
#include <QPointer>

#include <vector>

namespace ostrel {
namespace {

// The name of the dynamic property that UseAccountRowsFor sets and the factory reads, which tells
// a marked list from other QListWidgets.
constexpr char Marker[] = "ostrelAccountRows";

class TAccountRow final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TAccountRow(QListWidget* TheList, int TheRow) : List(TheList), Row(TheRow) {}

    bool isValid() const override { return Item() != nullptr; }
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
        const QRect R = List->visualItemRect(I);
        // visualItemRect counts from the viewport's corner, while accessibility clients expect
        // screen coordinates, so only the corner is mapped and the size stays.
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
        St.focused = List->hasFocus() && List->currentItem() == I;
        St.checked = I->checkState() == Qt::Checked;
        St.invisible = !List->isVisible();
        return St;
    }

    void* interface_cast(QAccessible::InterfaceType T) override
    {
        // The cast matters because the action interface is the second base class: its address
        // differs from that of the object, and a plain this turned into void* would point to the
        // wrong part.
        return T == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {toggleAction()}; }

    void doAction(const QString& Name) override
    {
        QListWidgetItem* I = Item();
        if (Name != toggleAction() || !I)
            return;
        // What a click on the box does: its row becomes the selected one, then the tick flips.
        List->setCurrentItem(I);
        I->setCheckState(I->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

    QStringList keyBindingsForAction(const QString& Name) const override
    {
        return Name == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    // Null once the list is destroyed (QPointer clears itself) or has become too short for Row.
    // The other methods rely on this one check before they touch List.
    QListWidgetItem* Item() const { return List && Row < List->count() ? List->item(Row) : nullptr; }

    QPointer<QListWidget> List;
    const int Row;
};

// A row's interface stands for a place in the list, not an account: it is made when first asked for and
// shows whatever row is at its place, so the rows can be rebuilt under it.
class TAccountList final : public QAccessibleWidget {
public:
    explicit TAccountList(QListWidget* List) : QAccessibleWidget(List, QAccessible::List) {}
    ~TAccountList() override
    {
        // The rows were registered with QAccessible under an id and belong to no QObject, so
        // nothing else would delete them along with the list.
        for (QAccessible::Id Id : Rows)
            QAccessible::deleteAccessibleInterface(Id);
    }

    int childCount() const override { return List()->count(); }

    QAccessibleInterface* child(int Index) const override
    {
        if (Index < 0 || Index >= childCount())
            return nullptr;
        // Fills the gap up to Index so that Rows[i] stands for row i: asking for child 3 first
        // makes rows 0 to 3. Rows does not shrink with the list.
        while (Rows.size() <= static_cast<std::size_t>(Index))
            Rows.push_back(QAccessible::registerAccessibleInterface(new TAccountRow(List(), static_cast<int>(Rows.size()))));
        return QAccessible::accessibleInterface(Rows[static_cast<std::size_t>(Index)]);
    }

    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        for (std::size_t i = 0; i < Rows.size(); ++i)
            if (QAccessible::accessibleInterface(Rows[i]) == Child)
                return Child->isValid() ? static_cast<int>(i) : -1;
        return -1;
    }

    QAccessibleInterface* childAt(int X, int Y) const override
    {
        const QModelIndex At = List()->indexAt(List()->viewport()->mapFromGlobal(QPoint(X, Y)));
        return At.isValid() ? child(At.row()) : nullptr;
    }

private:
    QListWidget* List() const { return static_cast<QListWidget*>(widget()); }
    mutable std::vector<QAccessible::Id> Rows;
};

QAccessibleInterface* AccountRowsFactory(const QString&, QObject* Object)
{
    auto* List = qobject_cast<QListWidget*>(Object);
    // Null tells Qt that this factory does not serve the object, and Qt goes on to its other
    // interfaces.
    return List && List->property(Marker).toBool() ? new TAccountList(List) : nullptr;
}

}  // namespace

void UseAccountRowsFor(QListWidget* List)
{
    // The static runs its initialiser on the first call, so the factory is installed once however
    // many lists are marked.
    static const bool Installed = [] {
        QAccessible::installFactory(AccountRowsFactory);
        return true;
    }();
    (void)Installed;
    List->setProperty(Marker, true);
}

}  // namespace ostrel
