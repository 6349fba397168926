// One accepted client of a test server (the scripted POP3 and IMAP servers, the stand-in OAuth2
// provider): lines and bytes read from a buffer, answers sent, and every wait also watching the
// server's wake pipe, so that a server's destructor never waits for a client, whatever the client is
// doing. An optional mail pipe lets a test tell an idling session of new mail.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel::test {

class TTestConnection {
public:
    enum class TRead { Line, Closed, Overlong, TlsRecord, NewMail };

    // MaxLine: a line longer than that is dropped whole (TRead::Overlong). Mail -1: none.
    TTestConnection(int Fd, int Wake, std::size_t MaxLine, int Mail = -1)
        : Fd(Fd), Wake(Wake), Mail(Mail), MaxLine(MaxLine)
    {
    }

    // Reads from the network only when no whole line is buffered, so that commands sent together are
    // answered without waiting for more. With WithMail a test's new mail ends the wait.
    TRead ReadLine(std::string& Line, bool WithMail = false) { return Next(Line, false, WithMail); }
    // A ClientHello holds any byte, line ends included; read as lines it would turn into a run of
    // made-up commands.
    TRead ReadLineOrTlsRecord(std::string& Line) { return Next(Line, true, false); }

    // Exactly Count bytes (an IMAP literal); false when the client went first.
    bool ReadBytes(std::size_t Count, std::string& Bytes)
    {
        while (Buffer.size() < Count)
            if (!Receive(false))
                return false;
        Bytes = Buffer.substr(0, Count);
        Buffer.erase(0, Count);
        return true;
    }

    // Appends what arrives to Buffer; false at the end of data, on an error, or when the server stops.
    bool Receive() { return Receive(false); }

    bool Send(std::string_view Bytes)
    {
        while (!Bytes.empty()) {
            if (WaitFor(POLLOUT, false) != TWait::Ready)
                return false;
            const ssize_t N = ::send(Fd, Bytes.data(), Bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (N <= 0)
                return false;
            Bytes.remove_prefix(static_cast<std::size_t>(N));
        }
        return true;
    }

    void ShutdownSending() { ::shutdown(Fd, SHUT_WR); }

    // What was received and not yet taken as a line or bytes.
    std::string Buffer;

private:
    enum class TWait { Ready, Stop, NewMail };

    TRead Next(std::string& Line, bool TlsRecords, bool WithMail)
    {
        for (;;) {
            if (TlsRecords && StartsWithTlsRecord()) {
                // A record is its 5-byte header (type, version, length) and the length's worth of bytes.
                if (Buffer.size() >= 5) {
                    const std::size_t Length = 5
                        + (std::size_t{static_cast<unsigned char>(Buffer[3])} << 8
                           | static_cast<unsigned char>(Buffer[4]));
                    if (Buffer.size() >= Length) {
                        Buffer.erase(0, Length);
                        return TRead::TlsRecord;
                    }
                }
            } else {
                const std::size_t End = Buffer.find('\n');
                if (End != std::string::npos) {
                    Line = Buffer.substr(0, End);
                    Buffer.erase(0, End + 1);
                    if (!Line.empty() && Line.back() == '\r')
                        Line.pop_back();
                    return TRead::Line;
                }
                if (Buffer.size() > MaxLine) {
                    Buffer.clear();
                    return TRead::Overlong;
                }
            }
            if (WithMail && MailPending) {
                MailPending = false;
                return TRead::NewMail;
            }
            const TWait W = WaitFor(POLLIN, WithMail);
            if (W == TWait::NewMail) {
                MailPending = false;
                return TRead::NewMail;
            }
            if (W == TWait::Stop || !Receive(true))
                return TRead::Closed;
        }
    }

    bool Receive(bool Waited)
    {
        for (;;) {
            if (!Waited && WaitFor(POLLIN, false) != TWait::Ready)
                return false;
            Waited = false;
            char Chunk[16384];
            const ssize_t N = ::recv(Fd, Chunk, sizeof Chunk, MSG_DONTWAIT);
            if (N < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (N <= 0)
                return false;
            Buffer.append(Chunk, static_cast<std::size_t>(N));
            return true;
        }
    }

    // Content types 20 to 23 with major version 3: no POP3 command or IMAP tag starts with such a
    // control byte.
    bool StartsWithTlsRecord() const
    {
        if (Buffer.empty() || Buffer[0] < 0x14 || Buffer[0] > 0x17)
            return false;
        return Buffer.size() < 2 || Buffer[1] == 0x03;
    }

    // The mail pipe is drained whenever it is readable, so that it never keeps a wait from blocking;
    // what it said is kept until a wait that asks for it.
    TWait WaitFor(short Events, bool WithMail)
    {
        for (;;) {
            pollfd P[3] = {{Fd, Events, 0}, {Wake, POLLIN, 0}, {Mail, POLLIN, 0}};
            if (::poll(P, Mail >= 0 ? 3 : 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return TWait::Stop;
            }
            if (P[1].revents != 0)
                return TWait::Stop;
            if (Mail >= 0 && P[2].revents != 0) {
                char Drain[64];
                while (::read(Mail, Drain, sizeof Drain) > 0) {
                }
                MailPending = true;
            }
            if (MailPending && WithMail)
                return TWait::NewMail;
            if (P[0].revents != 0)
                return TWait::Ready;
        }
    }

    int Fd;
    int Wake;
    int Mail;
    std::size_t MaxLine;
    bool MailPending = false;
};

}  // namespace ostrel::test
