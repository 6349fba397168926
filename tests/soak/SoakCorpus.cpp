/*
 * Loads the .eml files of the corpus's ham and spam directories once, at construction, or builds
 * 240 made-up messages when that yields nothing, and then hands out random ones by reference.
 * Either way the list is filled before Pick can run and does not change afterwards. Friend and
 * fiery messages are not in this list: two free functions build them from a number, so the caller
 * decides when one is due.
 */
#include "SoakCorpus.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "DovecotServer.h"

namespace ostrel::test {
namespace {

namespace fs = std::filesystem;

fs::path CorpusDir()
{
    if (const char* Env = std::getenv("OSTREL_MAILCORPUS"))
        return Env;
    // <repo>/tests/soak/ -> <repo>/../shared/data/mailcorpus
    return fs::path(__FILE__).parent_path() / ".." / ".." / ".." / "shared" / "data" / "mailcorpus";
}

std::string ReadFile(const fs::path& P)
{
    std::ifstream In(P, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// All or nothing: if either directory is missing the result is empty, even when ham has been read
// already, so the constructor falls back to Synthetic instead of soaking with one class alone. Ham
// comes first, then spam, each sorted by path.
std::vector<std::string> ReadCorpus()
{
    std::vector<std::string> R;
    const fs::path Dir = CorpusDir();
    std::error_code Ec;
    for (const char* Class : {"ham", "spam"}) {
        if (!fs::is_directory(Dir / Class, Ec))
            return {};
        std::vector<fs::path> Files;
        for (const auto& E : fs::directory_iterator(Dir / Class, Ec))
            if (E.path().extension() == ".eml")
                Files.push_back(E.path());
        // The same seed must pick the same messages wherever the corpus was unpacked.
        std::sort(Files.begin(), Files.end());
        for (const fs::path& F : Files) {
            std::string M = WithCrLf(ReadFile(F));
            // A header block without its empty line would swallow the body into the last field.
            if (M.find("\r\n\r\n") == std::string::npos)
                M += "\r\n(body omitted)\r\n";
            R.push_back(std::move(M));
        }
    }
    return R;
}

// Mail of the corpus's shape, for a machine without it: varied senders and subjects, some of them
// the kind the heuristics take for spam.
std::vector<std::string> Synthetic()
{
    const char* Names[] = {"Anna Berg", "Bert Olsen", "Carla Diaz", "Dmitri Ivanov", "Eve Stone", "Frank Li"};
    const char* Domains[] = {"example.org", "mail.example.net", "lists.example.com", "xq7z.example.biz"};
    const char* Subjects[] = {"Minutes of the Tuesday meeting", "Re: build failure on the mirror",
                              "Your account statement", "FREE  offer!!! act now", "Lunch plans",
                              "Re: Re: patch for the parser", "Win $$$ today", "Holiday pictures",
                              "Quarterly report draft", "zzzzz important"};
    std::vector<std::string> R;
    int N = 0;
    for (const char* Name : Names)
        for (const char* Domain : Domains)
            for (const char* Subject : Subjects) {
                // N runs from 0 to 239 and N % 7 varies the sender: the eleventh message (N = 10)
                // gets the local part "anna3" at the second domain.
                std::string Local = Name;
                Local = Local.substr(0, Local.find(' '));
                std::transform(Local.begin(), Local.end(), Local.begin(), [](char C) { return static_cast<char>(std::tolower(C)); });
                R.push_back("From: " + std::string(Name) + " <" + Local + std::to_string(N % 7) + "@" + Domain + ">\r\n"
                            "To: Mary Smith <mary@example.org>\r\n"
                            "Subject: " + Subject + "\r\n"
                            "Date: Tue, 15 Dec 2026 07:00:00 +0000\r\n"
                            "Message-ID: <synthetic." + std::to_string(N) + "@example.org>\r\n"
                            "\r\n(body omitted)\r\n");
                ++N;
            }
    return R;
}

}  // namespace

TSoakCorpus::TSoakCorpus() : Messages(ReadCorpus())
{
    // Synthetic returns a filled list, so Messages is not empty from here on, which the modulo in
    // Pick relies on.
    FromCorpus = !Messages.empty();
    if (!FromCorpus)
        Messages = Synthetic();
}

// Takes one number from Rng for each call, so a seed repeats its choices only over the same list.
// A message can come up many times, and the reference is good for as long as the corpus lives.
const std::string& TSoakCorpus::Pick(std::mt19937_64& Rng) const
{
    return Messages[static_cast<std::size_t>(Rng() % Messages.size())];
}

// Five senders take turns while the subject stays unique: N = 12 gives friend2 and "part 12".
std::string FriendMessage(long N)
{
    return "From: Friend " + std::to_string(N) + " <friend" + std::to_string(N % 5) + "@" + FriendDomain + ">\r\n"
           "To: Mary Smith <mary@example.org>\r\n"
           "Subject: Notes from our walk, part " + std::to_string(N) + "\r\n"
           "Date: Tue, 15 Dec 2026 07:00:00 +0000\r\n\r\nSee you soon.\r\n";
}

std::string FieryMessage(long N)
{
    return "From: Burner <burn" + std::to_string(N % 3) + "@" + FieryDomain + ">\r\n"
           "To: Mary Smith <mary@example.org>\r\n"
           "Subject: Offer number " + std::to_string(N) + "\r\n"
           "Date: Tue, 15 Dec 2026 07:00:00 +0000\r\n\r\nNever shown.\r\n";
}

}  // namespace ostrel::test
