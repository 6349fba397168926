// A real Dovecot POP3 and IMAP server started for one test fixture: its own folder, ports, users and
// maildirs, all thrown away with the object. Setup errors throw std::runtime_error (GoogleTest reports
// the text, which carries the Dovecot log where it helps).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ostrel::test {

// Bare LF become CR LF, as a mail server stores a message.
std::string WithCrLf(const std::string& Text);

// The folders besides INBOX that every user's IMAP view has from the first login on. POP3 sees INBOX
// alone whatever the layout.
enum class TImapLayout {
    SpecialUse,  // "Junk" marked \Junk and "Trash" marked \Trash (RFC 6154)
    NamesOnly,   // "Spam" and "Deleted Items", as some providers name them, without any special-use mark
    NoJunk,      // no folder but INBOX
};

class TDovecot {
public:
    // Dovecot (/usr/sbin/dovecot or on PATH) and openssl are both installed; tests skip otherwise.
    static bool Available();
    // Dovecot's imapd is installed too. Without it the server speaks POP3 only and both IMAP ports are 0.
    static bool ImapAvailable();

    // Returns once plain POP3 and IMAP answer with a greeting and the TLS ports accept connections.
    // Without WithTls there is no TLS at all (no TLS port, no STLS or STARTTLS): for measuring the
    // exchange alone.
    explicit TDovecot(bool WithTls = true);
    // With IntrospectionPort > 0 it also takes OAuth2 bearer tokens (SASL XOAUTH2 and OAUTHBEARER) and
    // asks http://127.0.0.1:<IntrospectionPort>/introspect about each one, with POST token=<token>
    // (a TStandInOAuthServer answers there). Passwords of AddUser work as before on the same server.
    TDovecot(bool WithTls, int IntrospectionPort);
    // The same with the IMAP folders of Layout; the other constructors take TImapLayout::SpecialUse.
    TDovecot(bool WithTls, int IntrospectionPort, TImapLayout Layout);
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
    // The same for one IMAP folder ("INBOX" is MessageCount). An expunged message is gone from here at
    // once; one that is only flagged \Deleted still counts. 0 for a folder that does not exist (yet:
    // the layout's folders come into being at the user's first IMAP login).
    std::size_t MessageCountIn(const std::string& User, const std::string& Folder) const;
    // The IMAP system flags Dovecot keeps in the file name of a message AddMessage delivered, sorted
    // (\Deleted, \Seen, ...), as long as it is in INBOX.
    std::vector<std::string> FlagsOf(const std::string& User, const std::string& FileName) const;
    // Takes a message away behind the server's back, whether Dovecot has moved it to cur/ yet or not.
    void RemoveMessage(const std::string& User, const std::string& FileName);
    // The bytes of a message's maildir file, wherever Dovecot keeps it now.
    std::string ReadMessage(const std::string& User, const std::string& FileName) const;

    int PlainPort() const { return Plain; }
    int TlsPort() const { return Tls; }
    // IMAP with STARTTLS offered when there is TLS, and IMAP over TLS from the first byte (0 without TLS).
    int ImapPlainPort() const { return ImapPlain; }
    int ImapTlsPort() const { return ImapTls; }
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
    int ImapPlain = 0;
    int ImapTls = 0;
    bool WithImap = false;
    TImapLayout Layout = TImapLayout::SpecialUse;
    std::string CaPem;
    unsigned MailUid = 0;
    unsigned MailGid = 0;
    unsigned NextMessage = 0;

    void Start();
    void Stop() noexcept;
    void WriteConfig() const;
    std::string MaildirOf(const std::string& User) const;
    std::string FolderOf(const std::string& User, const std::string& Folder) const;
    std::string MessagePath(const std::string& User, const std::string& FileName) const;
    void HandToMailUser(const std::string& Path) const;
    void MakeMaildir(const std::string& User);
};

}  // namespace ostrel::test
