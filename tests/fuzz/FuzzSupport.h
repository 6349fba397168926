// What the fuzz harnesses share: a check that stops the fuzzer with the promise that broke, and a
// private scratch folder for the readers that only take a path.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "SameItems.h"

namespace ostrel::fuzz {

// A trap rather than an exception or assert: libFuzzer keeps the input as a crash artifact either way,
// and a trap cannot be switched off by NDEBUG or caught by the code under test.
[[noreturn]] inline void Broken(const char* What, const char* File, int Line)
{
    std::fprintf(stderr, "\n*** broken promise at %s:%d: %s\n", File, Line, What);
    std::fflush(stderr);
    __builtin_trap();
}

#define OSTREL_REQUIRE(Cond)                                    \
    do {                                                        \
        if (!(Cond))                                            \
            ::ostrel::fuzz::Broken(#Cond, __FILE__, __LINE__);  \
    } while (0)

inline std::string_view Input(const std::uint8_t* Data, std::size_t Size) noexcept
{
    return {reinterpret_cast<const char*>(Data), Size};
}

using test::SameItems;

// A damaged rule or word file keeps the whole records before the damage: written again, they are the
// very bytes they were read from (only the count in front differs).
inline bool KeptAsRead(std::string_view In, std::string_view Written)
{
    return Written.size() >= 4 && (Written.size() == 4 || In.substr(4, Written.size() - 4) == Written.substr(4));
}

// One folder per fuzzing process, in memory where the machine has /dev/shm: the path readers run
// hundreds of times a second and must not wear a disk. Removed when the process ends normally; a
// crashed run leaves it for the artifact's sake.
class TScratchDir {
public:
    TScratchDir()
    {
        const char* Base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string Pattern = std::string(Base) + "/ostrel-fuzz-XXXXXX";
        std::vector<char> Name(Pattern.begin(), Pattern.end());
        Name.push_back('\0');
        if (!::mkdtemp(Name.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        Dir = std::string(Name.data()) + "/";
    }
    ~TScratchDir()
    {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    // With a trailing "/", as DataDir wants it.
    const std::string& Path() const noexcept { return Dir; }

    // Removes everything inside Rel (the folder itself stays).
    void Empty(std::string_view Rel) const
    {
        std::error_code Ignored;
        for (const auto& E : std::filesystem::directory_iterator(Dir + std::string(Rel), Ignored))
            std::filesystem::remove_all(E.path(), Ignored);
    }

private:
    std::string Dir;
};

inline bool WriteBytes(const std::string& Path, std::string_view Bytes)
{
    const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0)
        return false;
    bool Ok = true;
    while (Ok && !Bytes.empty()) {
        const ssize_t n = ::write(Fd, Bytes.data(), Bytes.size());
        Ok = n > 0;
        if (Ok)
            Bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(Fd) == 0 && Ok;
}

}  // namespace ostrel::fuzz
