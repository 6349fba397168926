// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). Each new notification replaces the one this notifier showed before,
// so a user who was away finds one bubble with the latest news, not a stack of them; a click on it
// (the "default" action) is reported as Activated().
//
// Threads: the thread the notifier lives in (the UI thread). Notify waits for the server's answers,
// a few seconds at most when it hangs.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

namespace ostrel {

class TDesktopNotifier : public QObject {
    Q_OBJECT

public:
    // Bus: the session bus unless a test brings one of its own.
    explicit TDesktopNotifier(QObject* Parent = nullptr);
    explicit TDesktopNotifier(const QDBusConnection& Bus, QObject* Parent = nullptr);

    // Shows Title and Body (plain text) in place of this notifier's previous notification. False when
    // no notification service answered: the caller then tells the user some other way.
    bool Notify(const QString& Title, const QString& Body);

signals:
    // The user clicked the notification this notifier showed last.
    void Activated();

private slots:
    void OnActionInvoked(uint Id, const QString& ActionKey);

private:
    // Whether the server renders markup in the body; nothing when no server answered at all.
    std::optional<bool> ServerReadsMarkup();

    QDBusConnection Bus;
    // The server's id for the notification on screen; 0 before the first one.
    uint LastId = 0;
    // Asked once per notifier: whether the server renders markup in the body.
    bool MarkupKnown = false;
    bool Markup = true;
};

}  // namespace ostrel
