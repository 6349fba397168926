// The main window's ties to the desktop: the tray icon while minimised, and the help page.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include "Unit_Language.h"
#include "Unit_Ostrel.h"

namespace ostrel {

void TFormOstrel::BuildTray()
{
    PopupMenuTray = new QMenu(this);
    PopupMenuTray->setObjectName("PopupMenuTray");
    // In the menu only while background checks are on, when the tray is where Ostrel lives.
    ActionTraySynchronize = new QAction(tr("Synchronize"), this);
    ActionTraySynchronize->setObjectName("ActionTraySynchronize");
    connect(ActionTraySynchronize, &QAction::triggered, this, &TFormOstrel::ActionCheckMailExecute);
    // In the menu once a run has ended.
    ActionTrayLastRun = new QAction(tr("Last run"), this);
    ActionTrayLastRun->setObjectName("ActionTrayLastRun");
    connect(ActionTrayLastRun, &QAction::triggered, this, &TFormOstrel::ShowLastRun);
    QAction* About1 = PopupMenuTray->addAction(tr("About"));
    About1->setObjectName("About1");
    connect(About1, &QAction::triggered, this, &TFormOstrel::About1Click);
    QAction* Exit1 = PopupMenuTray->addAction(tr("Exit"));
    Exit1->setObjectName("Exit1");
    connect(Exit1, &QAction::triggered, this, &TFormOstrel::Exit1Click);

    Tray = new QSystemTrayIcon(windowIcon().isNull() ? QIcon(":/ostrel.svg") : windowIcon(), this);
    Tray->setObjectName("TrayIcon");
    Tray->setToolTip("Ostrel 1.1");
    // The right button opens this menu by itself, at the pointer.
    Tray->setContextMenu(PopupMenuTray);
    connect(Tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
        if (Reason == QSystemTrayIcon::Trigger)
            RestoreMainForm();
    });
}

void TFormOstrel::changeEvent(QEvent* Event)
{
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange && isMinimized())
        OnMinimizeProc();
}

void TFormOstrel::OnMinimizeProc()
{
    if (!(S.OptionsRecord.TrayOnMinimize || Settings.CheckMinutes > 0) || !TrayAvailable || !TrayAvailable())
        return;  // without a notification area a minimised window stays on the taskbar
    // Hiding inside the state change itself confuses some window managers; do it right after.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized())
            MinimizeToTray();
    });
}

void TFormOstrel::MinimizeToTray()
{
    hide();
    CreateTrayIcon();
}

void TFormOstrel::CreateTrayIcon()
{
    if (!Tray->isVisible())
        Tray->show();
}

void TFormOstrel::DeleteTrayIcon() { Tray->hide(); }

void TFormOstrel::RestoreMainForm()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    DeleteTrayIcon();
}

void TFormOstrel::AboutClick()
{
    if (ShowAbout)
        ShowAbout();
}

void TFormOstrel::About1Click() { AboutClick(); }

void TFormOstrel::About3Click() { AboutClick(); }

void TFormOstrel::ActionHelpExecute()
{
    // The page in the desktop's language where one was written, else the English one.
    const QString Help = LocalizedPage(QCoreApplication::applicationDirPath(), "Help.html", QLocale::system());
    if (QFileInfo::exists(Help) && OpenUrl)
        OpenUrl(QUrl::fromLocalFile(Help));
}

}  // namespace ostrel
