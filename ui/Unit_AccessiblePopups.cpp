/*
 * Adds the open context menus to what the application object reports as its accessible children.
 * Indexes below the stock count go to Qt's own implementation and those above it to the menus. The
 * menu list is gathered anew on each call, so nothing has to be told when a menu opens or closes.
 */
#include "Unit_AccessiblePopups.h"

#include <QAccessibleObject>
#include <QApplication>
#include <QMenu>

namespace ostrel {
namespace {

class TApplicationWithMenus final : public QAccessibleApplication {
public:
    int childCount() const override
    {
        return QAccessibleApplication::childCount() + static_cast<int>(OpenMenus().size());
    }

    QAccessibleInterface* child(int Index) const override
    {
        const int Windows = QAccessibleApplication::childCount();
        if (Index < Windows)
            return QAccessibleApplication::child(Index);
        const QList<QMenu*> Menus = OpenMenus();
        // With two stock children and one open menu, index 2 gives Menus[0] and index 3 gives
        // null.
        return Index - Windows < Menus.size() ? QAccessible::queryAccessibleInterface(Menus[Index - Windows]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        const int At = QAccessibleApplication::indexOfChild(Child);
        if (At >= 0 || !Child)
            return At;
        // An object that is no menu casts to null, which is not in the list, so the result is -1.
        const auto Menu = OpenMenus().indexOf(qobject_cast<QMenu*>(Child->object()));
        return Menu < 0 ? -1 : QAccessibleApplication::childCount() + static_cast<int>(Menu);
    }

private:
    // Menus of nothing else only (context menus): a submenu or a button's drop-down is already the
    // child of what opens it.
    static QList<QMenu*> OpenMenus()
    {
        QList<QMenu*> Menus;
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* M = qobject_cast<QMenu*>(W); M && M->isVisible() && M->menuAction()->associatedObjects().isEmpty())
                Menus.push_back(M);
        return Menus;
    }
};

QAccessibleInterface* ApplicationFactory(const QString&, QObject* Object)
{
    // Null for other objects leaves them to the factories Qt asks next.
    return Object && Object == QCoreApplication::instance() && qobject_cast<QApplication*>(Object)
               ? new TApplicationWithMenus
               : nullptr;
}

}  // namespace

void ListOpenMenusAmongApplicationChildren()
{
    static const bool Installed = [] {
        QAccessible::installFactory(ApplicationFactory);
        return true;
    }();
    (void)Installed;
}

}  // namespace ostrel
