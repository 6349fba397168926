// The desktop keyring (Secret Service: GNOME Keyring, KWallet) through QtKeychain. Every call returns
// at once; its answer comes later on the calling thread's event loop, so the window never waits for
// a keyring that is slow, locked or asking the user to unlock it.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace ostrel {

enum class TKeyringResult {
    Ok,
    NotFound,     // no entry under that id
    Refused,      // locked, or the user or the keyring said no
    Unavailable,  // no keyring answers on this desktop (no D-Bus, no Secret Service)
    Failed,
};

class TKeyring : public QObject {
    Q_OBJECT
public:
    // Service names Ostrel's entries in the keyring; tests use their own.
    explicit TKeyring(QString Service = "Ostrel", QObject* Parent = nullptr);

    void Read(const QString& Id, std::function<void(TKeyringResult, QByteArray)> Done);
    void Write(const QString& Id, const QByteArray& Secret, std::function<void(TKeyringResult)> Done);
    void Remove(const QString& Id, std::function<void(TKeyringResult)> Done = {});

    // A new entry id: 32 lowercase hex digits from the system's random source.
    static QString NewId();

private:
    QString Service;
};

}  // namespace ostrel
