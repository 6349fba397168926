/*
 * Wraps each keyring operation in a QtKeychain job that is started at once and reports through a
 * callback when it finishes. The job's error is reduced to the few results callers tell apart.
 * Jobs are children of the keyring object, so destroying it while one is pending means that the
 * callback is not called.
 */
#include "Unit_Keyring.h"

#include <QRandomGenerator>

#include <array>
#include <utility>

#include <qt6keychain/keychain.h>

namespace ostrel {
namespace {

TKeyringResult ResultOf(const QKeychain::Job& Job)
{
    switch (Job.error()) {
    case QKeychain::NoError:
        return TKeyringResult::Ok;
    case QKeychain::EntryNotFound:
        return TKeyringResult::NotFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return TKeyringResult::Refused;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return TKeyringResult::Unavailable;
    // Any other error, such as one the library adds later, counts as a plain failure.
    default:
        return TKeyringResult::Failed;
    }
}

// Never the plain-text file QtKeychain falls back to: where no keyring answers, the sealed form in
// Accounts.dat is the better place.
template <typename TJob>
TJob* MakeJob(const QString& Service, const QString& Id, QObject* Parent)
{
    auto* Job = new TJob(Service, Parent);
    Job->setInsecureFallback(false);
    // The job deletes itself after finishing, so callers keep no pointer to it.
    Job->setAutoDelete(true);
    Job->setKey(Id);
    return Job;
}

}  // namespace

TKeyring::TKeyring(QString ServiceName, QObject* Parent) : QObject(Parent), Service(std::move(ServiceName)) {}

void TKeyring::Read(const QString& Id, std::function<void(TKeyringResult, QByteArray)> Done)
{
    auto* Job = MakeJob<QKeychain::ReadPasswordJob>(Service, Id, this);
    connect(Job, &QKeychain::Job::finished, this, [Job, Done = std::move(Done)](QKeychain::Job*) {
        const TKeyringResult R = ResultOf(*Job);
        // Data is passed on only with Ok; every other result comes with an empty array.
        Done(R, R == TKeyringResult::Ok ? Job->binaryData() : QByteArray());
    });
    Job->start();
}

void TKeyring::Write(const QString& Id, const QByteArray& Secret, std::function<void(TKeyringResult)> Done)
{
    auto* Job = MakeJob<QKeychain::WritePasswordJob>(Service, Id, this);
    // The secret has to be in the job before it starts.
    Job->setBinaryData(Secret);
    connect(Job, &QKeychain::Job::finished, this, [Job, Done = std::move(Done)](QKeychain::Job*) { Done(ResultOf(*Job)); });
    Job->start();
}

void TKeyring::Remove(const QString& Id, std::function<void(TKeyringResult)> Done)
{
    auto* Job = MakeJob<QKeychain::DeletePasswordJob>(Service, Id, this);
    connect(Job, &QKeychain::Job::finished, this, [Job, Done = std::move(Done)](QKeychain::Job*) {
        // Done is optional here, and calling an empty std::function would throw. Read and Write
        // call theirs without this test, so they need a real one.
        if (Done)
            Done(ResultOf(*Job));
    });
    Job->start();
}

QString TKeyring::NewId()
{
    std::array<quint32, 4> Words{};
    QRandomGenerator::system()->fillRange(Words.data(), Words.size());
    QString Id;
    // Padding each word to 8 digits keeps the length at 32: 0x1f becomes 0000001f.
    for (quint32 W : Words)
        Id += QStringLiteral("%1").arg(W, 8, 16, QLatin1Char('0'));
    return Id;
}

}  // namespace ostrel
