/*
 * Encrypts short secrets with a key derived from a per-user key file and the machine id, and opens
 * them again. Protect and Unprotect both go through LoadKey, which does its work once per object
 * and keeps the derived key in memory until the destructor wipes it. Failure at any stage comes
 * back as an empty optional, so callers must be ready to go without a result.
 */
#include "Unit_Protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Unit_DataFile.h"

namespace ostrel {
namespace {

constexpr std::string_view Magic = "OPW1";
constexpr std::size_t RawKeyBytes = 32;

std::string ReadMachineId(const std::string& Path)
{
    for (const std::string& P : {Path, std::string("/var/lib/dbus/machine-id")}) {
        TFileBytes F = ReadWholeFile(P);
        if (F.Status == TReadStatus::Read && !F.Bytes.empty()) {
            while (!F.Bytes.empty() && (F.Bytes.back() == '\n' || F.Bytes.back() == '\r'))
                F.Bytes.pop_back();
            return F.Bytes;
        }
    }
    return {};
}

// Makes the folders of Path that are missing, private to the user.
void MakeParents(const std::string& Path)
{
    // Starts at 1 so that the leading slash does not yield an empty path. For
    // "/home/u/.config/ostrel/secret.key" the last folder made is "/home/u/.config/ostrel".
    // Results are ignored because mkdir simply fails on a folder that exists.
    for (std::size_t i = 1; i < Path.size(); ++i)
        if (Path[i] == '/')
            ::mkdir(Path.substr(0, i).c_str(), 0700);
}

}  // namespace

TSecretBox::TSecretBox(std::string KeyFileIn, std::string MachineIdFileIn)
    : KeyFile(KeyFileIn.empty() ? DefaultKeyFile() : std::move(KeyFileIn)), MachineIdFile(std::move(MachineIdFileIn))
{
}

TSecretBox::~TSecretBox()
{
    if (!Key.empty())
        sodium_memzero(Key.data(), Key.size());
}

std::string TSecretBox::DefaultKeyFile()
{
    const char* Config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is passed over, as the XDG base directory rules ask, and HOME is used
    // instead.
    if (Config && *Config == '/')
        return std::string(Config) + "/ostrel/secret.key";
    const char* Home = std::getenv("HOME");
    return std::string(Home && *Home ? Home : "/tmp") + "/.config/ostrel/secret.key";
}

bool TSecretBox::LoadKey()
{
    if (Tried)
        return !Key.empty();
    // Set before the work starts, so a failure lasts as long as the object: later calls return
    // false at once instead of trying again.
    Tried = true;
    if (sodium_init() < 0)
        return false;

    TFileBytes F = ReadWholeFile(KeyFile);
    if (F.Status == TReadStatus::Missing) {
        MakeParents(KeyFile);
        std::string Fresh(RawKeyBytes, '\0');
        randombytes_buf(Fresh.data(), Fresh.size());
        // O_EXCL: if another start made the key meanwhile, use theirs rather than replace it.
        const int Fd = ::open(KeyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Fd >= 0) {
            const bool Ok = ::write(Fd, Fresh.data(), Fresh.size()) == static_cast<ssize_t>(Fresh.size()) &&
                            ::fsync(Fd) == 0;
            ::close(Fd);
            // A partly written key left on disk would fail the size check below at every later
            // start, so the file is removed.
            if (!Ok) {
                ::unlink(KeyFile.c_str());
                return false;
            }
        }
        // Read back whoever made the file, so that the key in use is the one on disk.
        F = ReadWholeFile(KeyFile);
    }
    // A key file of any other size is not ours to overwrite: without a key nothing is protected.
    if (F.Status != TReadStatus::Read || F.Bytes.size() != RawKeyBytes)
        return false;

    const std::string MachineId = ReadMachineId(MachineIdFile);
    Key.assign(crypto_secretbox_KEYBYTES, '\0');
    // A keyed hash: the file's 32 bytes are the hash key and the machine id is the message. A
    // change to either gives another secretbox key, and what was protected before no longer opens.
    crypto_generichash(reinterpret_cast<unsigned char*>(Key.data()), Key.size(),
                       reinterpret_cast<const unsigned char*>(MachineId.data()), MachineId.size(),
                       reinterpret_cast<const unsigned char*>(F.Bytes.data()), F.Bytes.size());
    sodium_memzero(F.Bytes.data(), F.Bytes.size());
    return true;
}

std::optional<std::string> TSecretBox::Protect(std::string_view Plain)
{
    if (!LoadKey())
        return std::nullopt;
    std::string Out(Magic);
    // 4 bytes of magic, 24 of nonce and 16 of authentication tag precede the ciphertext, which is
    // as long as the plain text: a 10-byte password takes 54 bytes.
    Out.resize(Magic.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + Plain.size());
    auto* Nonce = reinterpret_cast<unsigned char*>(Out.data() + Magic.size());
    randombytes_buf(Nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(Nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(Plain.data()),
                          Plain.size(), Nonce, reinterpret_cast<const unsigned char*>(Key.data()));
    return Out;
}

std::optional<std::string> TSecretBox::Unprotect(std::string_view Protected)
{
    const std::size_t Overhead = Magic.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // LoadKey is tested last, so input that is not in the protected form never causes a key file
    // to be made.
    if (Protected.size() < Overhead || Protected.substr(0, Magic.size()) != Magic || !LoadKey())
        return std::nullopt;
    const auto* Nonce = reinterpret_cast<const unsigned char*>(Protected.data() + Magic.size());
    const auto* Cipher = Nonce + crypto_secretbox_NONCEBYTES;
    std::string Plain(Protected.size() - Overhead, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(Plain.data()), Cipher,
                                   Protected.size() - Magic.size() - crypto_secretbox_NONCEBYTES, Nonce,
                                   reinterpret_cast<const unsigned char*>(Key.data())) != 0)
        return std::nullopt;
    return Plain;
}

}  // namespace ostrel
