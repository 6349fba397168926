// The floor of a POP3 exchange: a minimal client over a plain socket that sends the same commands as
// the program and parses nothing, reading each reply only up to its end. One command at a time, or
// pipelined: every command of the mailbox written by a second thread while the first reads the replies,
// which no real client could do better.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::bench {

// A plain socket to 127.0.0.1:Port; a floor that cannot connect has nothing to measure.
inline int ConnectLoopback(int Port)
{
    const int Fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(static_cast<std::uint16_t>(Port));
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A) != 0)
        std::abort();
    return Fd;
}

class TFloorClient {
public:
    explicit TFloorClient(int Port)
    {
        Fd = ConnectLoopback(Port);
        Line();
    }
    ~TFloorClient() { ::close(Fd); }
    TFloorClient(const TFloorClient&) = delete;
    TFloorClient& operator=(const TFloorClient&) = delete;

    void Send(const std::string& S) const
    {
        for (std::size_t Done = 0; Done < S.size();) {
            const ssize_t n = ::write(Fd, S.data() + Done, S.size() - Done);
            if (n <= 0)
                std::abort();
            Done += static_cast<std::size_t>(n);
        }
    }
    // One reply line.
    void Line()
    {
        for (;;) {
            const auto Nl = Buf.find('\n');
            if (Nl != std::string::npos) {
                Buf.erase(0, Nl + 1);
                return;
            }
            Fill();
        }
    }
    // A multi-line reply: up to CR LF "." CR LF.
    void Block()
    {
        for (;;) {
            const auto End = Buf.find("\r\n.\r\n");
            if (End != std::string::npos) {
                Buf.erase(0, End + 5);
                return;
            }
            Fill();
        }
    }

private:
    void Fill()
    {
        char B[65536];
        const ssize_t n = ::read(Fd, B, sizeof B);
        if (n <= 0)
            std::abort();
        Buf.append(B, static_cast<std::size_t>(n));
    }
    int Fd;
    std::string Buf;
};

struct TFloorPlan {
    std::string User, Password;
    std::size_t Messages = 0;  // in the mailbox
    bool Fetch = false;        // LIST n and TOP n 0 for every message
    std::size_t Deletes = 0;   // DELE for that many, taken back with RSET so that the next run finds them
    bool Copies = false;       // RETR before each DELE, as the recycle bin does
};

// Seconds for one whole session: login, STAT, UIDL, the plan's commands, QUIT.
inline double FloorRun(int Port, const TFloorPlan& P, bool Pipelined)
{
    const auto Start = std::chrono::steady_clock::now();
    TFloorClient C(Port);
    for (const std::string& Cmd : {"USER " + P.User, "PASS " + P.Password, std::string("STAT")}) {
        C.Send(Cmd + "\r\n");
        C.Line();
    }
    C.Send("UIDL\r\n");
    C.Block();
    std::vector<std::pair<std::string, bool>> Body;  // command, multi-line reply
    for (std::size_t n = 1; P.Fetch && n <= P.Messages; ++n) {
        Body.emplace_back("LIST " + std::to_string(n) + "\r\n", false);
        Body.emplace_back("TOP " + std::to_string(n) + " 0\r\n", true);
    }
    for (std::size_t n = 1; n <= P.Deletes; ++n) {
        if (P.Copies)
            Body.emplace_back("RETR " + std::to_string(n) + "\r\n", true);
        Body.emplace_back("DELE " + std::to_string(n) + "\r\n", false);
    }
    if (P.Deletes)
        Body.emplace_back("RSET\r\n", false);
    if (Pipelined) {
        std::thread Writer([&] {
            std::string All;
            for (const auto& [Cmd, Block] : Body)
                All += Cmd;
            C.Send(All);
        });
        for (const auto& [Cmd, Block] : Body)
            Block ? C.Block() : C.Line();
        Writer.join();
    } else {
        for (const auto& [Cmd, Block] : Body) {
            C.Send(Cmd);
            Block ? C.Block() : C.Line();
        }
    }
    C.Send("QUIT\r\n");
    C.Line();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace ostrel::bench
