// Desktop notifications against a stand-in notification server on a private session bus: what a
// notification carries, that a new one replaces the last, how the body is kept plain text, clicks on
// ours and on other notifications, and a bus without any notification service.
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

#include "PrivateSessionBus.h"
#include "StandInNotificationServer.h"
#include "Unit_Notifier.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

const QStringList MarkupServer{"body", "body-markup", "actions"};

}  // namespace

TEST(Notifier, SendsTheEntryAndReplacesItsOwnNotification)
{
    TPrivateSessionBus Bus;
    ASSERT_FALSE(Bus.Address.isEmpty()) << Bus.Failure;
    TStandInNotificationServer Server(Bus.Connect("server"), MarkupServer);
    ASSERT_TRUE(Server.Registered());

    TDesktopNotifier Notifier(Bus.Connect("client"));
    ASSERT_TRUE(Notifier.Notify("Ostrel", "Ostrel: 3 new messages: 3 spam"));
    ASSERT_TRUE(Notifier.Notify("Ostrel", "Ostrel: 1 new message: 1 from friends"));

    const std::vector<TNotifyCall> Calls = Server.Calls();
    ASSERT_EQ(Calls.size(), 2u);
    const TNotifyCall& First = Calls[0];
    EXPECT_EQ(First.AppName, "Ostrel");
    EXPECT_EQ(First.ReplacesId, 0u);
    EXPECT_EQ(First.AppIcon, "ostrel");
    EXPECT_EQ(First.Summary, "Ostrel");
    EXPECT_EQ(First.Body, "Ostrel: 3 new messages: 3 spam");
    EXPECT_EQ(First.Actions, (QStringList{"default", "Show Ostrel"}));
    EXPECT_EQ(First.Hints, (QVariantMap{{"desktop-entry", "ostrel"}}));
    EXPECT_EQ(First.ExpireTimeout, -1);
    EXPECT_EQ(Calls[1].ReplacesId, First.Id) << "the second notification takes the place of the first";
    EXPECT_EQ(Calls[1].Body, "Ostrel: 1 new message: 1 from friends");

    // Another program's notifier has a notification of its own, which it does not replace.
    TDesktopNotifier Other(Bus.Connect("other"));
    ASSERT_TRUE(Other.Notify("Ostrel", "x"));
    EXPECT_EQ(Server.Calls().back().ReplacesId, 0u);
}

TEST(Notifier, BodyIsShownAsWrittenWhateverTheServerDoesWithMarkup)
{
    const QString Body = "Tom & Jerry <tom@example.org> wrote: a > b";
    const QString Escaped = "Tom &amp; Jerry &lt;tom@example.org&gt; wrote: a &gt; b";
    const struct {
        const char* Name;
        std::optional<QStringList> Capabilities;
        QString Sent;
    } Cases[] = {
        // Markup servers would swallow "<tom@example.org>" as a tag.
        {"renders markup", MarkupServer, Escaped},
        // A server without body-markup shows the text as it comes, escapes and all.
        {"plain text only", QStringList{"body", "actions"}, Body},
        {"capabilities unknown", std::nullopt, Escaped},
    };
    TPrivateSessionBus Bus;
    ASSERT_FALSE(Bus.Address.isEmpty()) << Bus.Failure;
    for (const auto& C : Cases) {
        TStandInNotificationServer Server(Bus.Connect("server"), C.Capabilities);
        ASSERT_TRUE(Server.Registered()) << C.Name;
        TDesktopNotifier Notifier(Bus.Connect("client"));
        ASSERT_TRUE(Notifier.Notify("Ostrel & co", Body)) << C.Name;
        ASSERT_EQ(Server.Calls().size(), 1u) << C.Name;
        EXPECT_EQ(Server.Calls()[0].Body, C.Sent) << C.Name;
        EXPECT_EQ(Server.Calls()[0].Summary, "Ostrel & co") << C.Name << ": the summary is never markup";
    }
}

TEST(Notifier, OnlyAClickOnItsOwnNotificationActivates)
{
    TPrivateSessionBus Bus;
    ASSERT_FALSE(Bus.Address.isEmpty()) << Bus.Failure;
    // The notifier exists before the server does, as when the bus starts the server on first use.
    QDBusConnection Client = Bus.Connect("client");
    TDesktopNotifier Notifier(Client);
    QSignalSpy Activated(&Notifier, &TDesktopNotifier::Activated);
    TStandInNotificationServer Server(Bus.Connect("server"), MarkupServer);
    ASSERT_TRUE(Server.Registered());
    ASSERT_TRUE(Notifier.Notify("Ostrel", "Ostrel: 1 new message: 1 spam"));
    const uint Id = Server.Calls().back().Id;
    // A second notifier on the same connection: a click on its notification, sent last, arrives after
    // everything before it, so once it is seen the first notifier has heard all there was to hear.
    TDesktopNotifier Last(Client);
    QSignalSpy LastActivated(&Last, &TDesktopNotifier::Activated);
    ASSERT_TRUE(Last.Notify("Ostrel", "Ostrel: 2 new messages: 2 spam"));
    const uint LastId = Server.Calls().back().Id;
    ASSERT_NE(LastId, Id);

    // A program that is not the notification server claims a click on our notification.
    QDBusConnection Impostor = Bus.Connect("impostor");
    Impostor.send(QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                             "ActionInvoked")
                  << Id << QString("default"));
    // A round trip to the bus: the impostor's signal has then been passed on before anything below.
    ASSERT_TRUE(Impostor.interface()->isServiceRegistered("org.freedesktop.Notifications"));

    Server.SendActionInvoked(Id + 100, "default");
    Server.SendActionInvoked(Id, "Show Ostrel");
    Server.SendActionInvoked(Id, "default");
    Server.SendActionInvoked(LastId, "default");
    ASSERT_TRUE(LastActivated.wait(20000));
    EXPECT_EQ(LastActivated.count(), 1);
    EXPECT_EQ(Activated.count(), 1);
}

TEST(Notifier, FailsWhenNoServiceAnswers)
{
    TPrivateSessionBus Bus;
    ASSERT_FALSE(Bus.Address.isEmpty()) << Bus.Failure;
    TDesktopNotifier Notifier(Bus.Connect("client"));
    EXPECT_FALSE(Notifier.Notify("Ostrel", "Ostrel: 1 new message: 1 spam"));

    TDesktopNotifier NoBus(QDBusConnection::connectToBus("unix:path=/nonexistent/ostrel-bus", "ostrel-test-nobus"));
    EXPECT_FALSE(NoBus.Notify("Ostrel", "Ostrel: 1 new message: 1 spam"));
    QDBusConnection::disconnectFromBus("ostrel-test-nobus");
}
