// Plays the user's browser in sign-in tests: asks for the provider's authorization page without
// following the redirect by itself, then goes to its Location, the program's loopback. Asynchronous,
// on the event loop: the sign-in waits on the same thread, so nothing here may block.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <string>
#include <vector>

namespace ostrel::test {

class TStandInBrowser {
public:
    enum class TMode {
        Follow,    // the user signs in at once
        OpenOnly,  // the page opens, and the user never finishes
        Refuse,    // no browser could be started
    };
    explicit TStandInBrowser(TMode Mode = TMode::Follow) : Mode(Mode) {}

    std::function<bool(const QUrl&)> Hook()
    {
        return [this](const QUrl& Url) {
            Opened.push_back(Url);
            if (Mode == TMode::Refuse)
                return false;
            if (Mode == TMode::Follow)
                Get(Url, true);
            return true;
        };
    }
    // The user finishes now after all, on the page that was opened.
    void FollowLate() { Get(Opened.at(0), true); }
    // The loopback once more, as a reload of the page would.
    void Repeat() { Get(Location, false); }
    bool WaitForLoopbackAnswers(std::size_t Count)
    {
        return QTest::qWaitFor([&] { return LoopbackStatuses.size() >= Count || ProviderFailed; }, 20000)
               && !ProviderFailed;
    }
    std::string LocationValue(const QString& Key) const
    {
        return QUrlQuery(Location).queryItemValue(Key, QUrl::FullyDecoded).toStdString();
    }

    std::vector<QUrl> Opened;
    int ProviderStatus = 0;
    bool ProviderFailed = false;
    QUrl Location;
    // What the loopback answered each visit: its HTTP status, 0 when nothing answered.
    std::vector<int> LoopbackStatuses;

private:
    void Get(const QUrl& Url, bool ToProvider)
    {
        QNetworkRequest Request(Url);
        Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* Reply = Network.get(Request);
        QObject::connect(Reply, &QNetworkReply::finished, Reply, [this, Reply, ToProvider] {
            Reply->deleteLater();
            const int Status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (!ToProvider) {
                LoopbackStatuses.push_back(Status);
                return;
            }
            ProviderStatus = Status;
            Location = QUrl::fromEncoded(Reply->rawHeader("Location"), QUrl::StrictMode);
            if (Status != 302 || !Location.isValid()) {
                ProviderFailed = true;
                return;
            }
            Get(Location, false);
        });
    }

    TMode Mode;
    QNetworkAccessManager Network;
};

}  // namespace ostrel::test
