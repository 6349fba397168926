/*
 * Judges whether a login may go ahead on a connection, and finds out beforehand what a server
 * offers. The two rule functions work on plain values and return a status text, empty for no
 * objection. The two probes open a client session and end it without a login, sharing one template
 * that differs only in the closing command.
 */
#include "Unit_EncryptionRule.h"

#include <QHostAddress>
#include <QString>

#include "Unit_Imap.h"

namespace ostrel {

bool IsLoopbackHost(std::string_view Host)
{
    const QString Text = QString::fromLatin1(Host.data(), static_cast<qsizetype>(Host.size())).trimmed();
    if (Text.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    QString Literal = Text;
    // QHostAddress does not read brackets, so "[::1]" is tried as "::1".
    if (Literal.startsWith('[') && Literal.endsWith(']'))
        Literal = Literal.mid(1, Literal.size() - 2);
    QHostAddress Address;
    if (!Address.setAddress(Literal))
        return false;
    bool Mapped = false;
    const quint32 V4 = Address.toIPv4Address(&Mapped);
    if (Mapped)
        return (V4 >> 24) == 127;
    return Address.isLoopback();
}

std::string_view RefuseUnencrypted(TEncryption Known, bool Encrypted, bool Loopback, bool Bearer)
{
    if (Encrypted)
        return {};
    // Comes before the exceptions, so a server known to encrypt is refused even on loopback.
    if (Known == TEncryption::Required)
        return StatusEncryptionGone;
    // Also ahead of the exceptions: with ClearAllowed a password may go on, a bearer token may
    // not.
    if (Bearer)
        return StatusBearerNeedsEncryption;
    if (Known == TEncryption::ClearAllowed || Loopback)
        return {};
    return StatusNotEncrypted;
}

std::string_view EncryptionLostText(TEncryption Known, TPop3Error Error, bool CertificateRefused)
{
    // A refused certificate has its own status, with the reason and the way to trust it.
    if (Known != TEncryption::Required || CertificateRefused)
        return {};
    // Other errors, such as a lost connection, say nothing about encryption and keep their own
    // status.
    return Error == TPop3Error::Tls || Error == TPop3Error::TlsRefused ? StatusEncryptionGone : std::string_view();
}

namespace {

template <class TClient, class TEnd>
TServerOffer Probe(TClient& Client, const std::string& Host, int Port, TEnd End)
{
    switch (Client.Open(Host, Port)) {
    case TPop3Error::None: {
        // Asked before End, which closes the session.
        const bool Encrypted = Client.Encrypted();
        End();
        return Encrypted ? TServerOffer::Encrypts : TServerOffer::Plain;
    }
    // An IMAP server that greets with PREAUTH on an unencrypted connection lands here too, because
    // Open reports that as TlsRefused.
    case TPop3Error::Tls:
    case TPop3Error::TlsRefused:
        return TServerOffer::Encrypts;
    default:
        return TServerOffer::Unreachable;
    }
}

}  // namespace

TServerOffer ProbeServer(TPop3Transport& Transport, const TPop3Options& Options, const std::string& Host, int Port)
{
    TPop3Client Client(Transport, Options);
    return Probe(Client, Host, Port, [&] { Client.Quit(); });
}

TServerOffer ProbeImapServer(TPop3Transport& Transport, const TPop3Options& Options, const std::string& Host, int Port)
{
    TImapClient Client(Transport, Options);
    return Probe(Client, Host, Port, [&] { Client.Logout(); });
}

}  // namespace ostrel
