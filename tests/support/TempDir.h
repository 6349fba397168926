// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::test {

class TempDir {
public:
    TempDir()
    {
        std::string Pattern = (std::filesystem::temp_directory_path() / "ostrel-test-XXXXXX").string();
        std::vector<char> Name(Pattern.begin(), Pattern.end());
        Name.push_back('\0');
        if (!::mkdtemp(Name.data()))
            throw std::runtime_error("mkdtemp failed");
        Dir = Name.data();
    }
    ~TempDir()
    {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder with a trailing "/", as DataDir wants it.
    std::string Path() const { return Dir + "/"; }
    std::string operator/(std::string_view Rel) const { return Path() + std::string(Rel); }

    static std::string Read(const std::string& File)
    {
        std::ifstream In(File, std::ios::binary);
        return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string& File, std::string_view Bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(File).parent_path());
        std::ofstream Out(File, std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    }
    // Names in a folder (relative), sorted.
    std::vector<std::string> List(std::string_view Rel = "") const
    {
        std::vector<std::string> Names;
        for (const auto& E : std::filesystem::directory_iterator(Path() + std::string(Rel)))
            Names.push_back(E.path().filename().string());
        std::sort(Names.begin(), Names.end());
        return Names;
    }

private:
    std::string Dir;
};

// Bytes from a string literal that may hold NULs: Bytes("\x01\0\0\0").
template <std::size_t N>
std::string Bytes(const char (&Literal)[N])
{
    return std::string(Literal, N - 1);
}

}  // namespace ostrel::test
