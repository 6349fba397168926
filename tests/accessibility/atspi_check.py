"""What a tool outside the program finds over the accessibility bus (run by check-atspi).

menu:    the unsorted view's context menu is open; "Move to Spam" is found by its name from the
         application down and pressing it moves the message.
options: the options dialog's accounts list selects a row through the bus and ticks one with the row's
         toggle action.
"""
import sys
import time

import pyatspi

APP = "ostrel-atspi"


def wait_for(what, find, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    raise AssertionError(f"not found within {seconds:.0f} s: {what}")


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name == APP:
            return child
    return None


def named(root, name, role=None):
    return pyatspi.findDescendant(
        root, lambda a: a is not None and a.name == name and (role is None or a.getRoleName() == role))


def rows(app, view_name):
    return named(app, view_name, "table").queryTable().nRows


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def check_menu(app):
    menu = wait_for("an open popup menu among the application's children", lambda: next(
        (c for c in (app.getChildAtIndex(i) for i in range(app.childCount))
         if c is not None and c.getRoleName() == "popup menu"), None))
    entries = [menu.getChildAtIndex(i).name for i in range(menu.childCount)]
    check(entries == ["Select All", "Move to Spam", "Move to Friends"], f"the menu's entries: {entries}")
    move = named(app, "Move to Spam", "menu item")
    check(move is not None, '"Move to Spam" is not found from the application down')
    spam_before = rows(app, "Spam messages")
    action = move.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("Press" in names, f"the entry's actions: {names}")
    action.doAction(names.index("Press"))
    wait_for("the message in the spam view", lambda: True if rows(app, "Spam messages") == spam_before + 1 else None)
    check(rows(app, "Unsorted messages") == 0, "the message is still in the unsorted view")


def check_accounts(app):
    accounts = wait_for("the accounts list with its two rows", lambda: (
        lambda a: a if a is not None and a.childCount == 2 else None)(named(app, "Accounts", "list")))
    check("Table" in accounts.get_interfaces(), f"the list's interfaces: {accounts.get_interfaces()}")
    table = accounts.queryTable()
    check(table.nRows == 2 and table.getSelectedRows() == [0], f"before: selected {table.getSelectedRows()}")
    check(table.addRowSelection(1), "the list refused to select its second row")
    wait_for("the second row selected", lambda: True if table.getSelectedRows() == [1] else None)
    work = table.getAccessibleAt(1, 0)
    check(work.name == "Work", f"the second row is {work.name!r}")
    check(work.getState().contains(pyatspi.STATE_SELECTED), "the second row does not say it is selected")
    check(not accounts.getChildAtIndex(0).getState().contains(pyatspi.STATE_SELECTED),
          "the first row still says it is selected")
    action = work.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("Toggle" in names, f"the row's actions: {names}")
    action.doAction(names.index("Toggle"))
    wait_for("the second row unticked", lambda: True if not work.getState().contains(pyatspi.STATE_CHECKED) else None)


def main():
    mode = sys.argv[1]
    app = wait_for(f"the application {APP!r} on the bus", application)
    try:
        {"menu": check_menu, "options": check_accounts}[mode](app)
    except AssertionError as failure:
        print(f"atspi_check {mode}: {failure}")
        return 1
    print(f"atspi_check {mode}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
