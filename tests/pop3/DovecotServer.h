// A real Dovecot POP3 server started for one test fixture: its own folder, ports, users and maildirs,
// all thrown away with the object. Setup errors throw std::runtime_error (GoogleTest reports the text,
// which carries the Dovecot log where it helps).
#pragma once

#include <cstddef>
#include <string>

namespace ostrel::test {

// Bare LF become CR LF, as a mail server stores a message.
std::string WithCrLf(const std::string& Text);

class TDovecot {
public:
    // Dovecot (/usr/sbin/dovecot or on PATH) and openssl are both installed; tests skip otherwise.
    static bool Available();

    // Returns once plain POP3 answers with a greeting and the TLS port accepts connections. Without
    // WithTls there is no TLS at all (no TLS port, no STLS): for measuring the exchange alone.
    explicit TDovecot(bool WithTls = true);
    // With IntrospectionPort > 0 it also takes OAuth2 bearer tokens (SASL XOAUTH2 and OAUTHBEARER) and
    // asks http://127.0.0.1:<IntrospectionPort>/introspect about each one, with POST token=<token>
    // (a TStandInOAuthServer answers there). Passwords of AddUser work as before on the same server.
    TDovecot(bool WithTls, int IntrospectionPort);
    ~TDovecot();
    TDovecot(const TDovecot&) = delete;
    TDovecot& operator=(const TDovecot&) = delete;

    // Once per user; works while the server runs. User names and passwords may not hold ':', '/' or
    // line ends (std::invalid_argument, as for every misuse below).
    void AddUser(const std::string& User, const std::string& Password);
    // A user with a mailbox but no password: only a bearer token logs in.
    void AddTokenUser(const std::string& User);
    // Delivers one message into the user's new/ (bare LF become CR LF) and returns its maildir file
    // name. Messages added in one session show up at the next login; Dovecot numbers them in the order
    // they were added.
    std::string AddMessage(const std::string& User, const std::string& RawMessage);
    // Message files in new/ and cur/: a DELE shows here only after the session ended with QUIT.
    std::size_t MessageCount(const std::string& User) const;
    // Takes a message away behind the server's back, whether Dovecot has moved it to cur/ yet or not.
    void RemoveMessage(const std::string& User, const std::string& FileName);
    // The bytes of a message's maildir file, wherever Dovecot keeps it now.
    std::string ReadMessage(const std::string& User, const std::string& FileName) const;

    int PlainPort() const { return Plain; }
    int TlsPort() const { return Tls; }
    // The self-signed certificate (CN=localhost, SAN DNS:localhost and IP:127.0.0.1) for a client to
    // trust as its CA.
    std::string CaCertificatePem() const { return CaPem; }
    std::string Log() const;

private:
    std::string Dir;  // no trailing '/'
    bool WithTls = true;
    int Introspection = 0;
    int Plain = 0;
    int Tls = 0;
    std::string CaPem;
    unsigned MailUid = 0;
    unsigned MailGid = 0;
    unsigned NextMessage = 0;

    void Start();
    void Stop() noexcept;
    void WriteConfig() const;
    std::string MaildirOf(const std::string& User) const;
    std::string MessagePath(const std::string& User, const std::string& FileName) const;
    void HandToMailUser(const std::string& Path) const;
    void MakeMaildir(const std::string& User);
};

}  // namespace ostrel::test
