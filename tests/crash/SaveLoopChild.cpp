// The saver the crash test kills: the program's whole save at exit (SaveState), run over and over with
// the known versions in turn.
//
//   ostrel_crash_save_child <DataDir/> <secret key file> <counter file>
//
// It works as a small fork server. Both versions are built once; then for every byte read from stdin
// (the version to save first) it forks a saver that saves in a loop until the test kills it, and
// writes the saver's wait status (an int) to stdout. Forking a ready process rather than starting the
// program again for every kill point keeps the kill points many, even in a sanitizer build.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "CrashStates.h"
#include "Unit_StartStop.h"

using namespace ostrel;

namespace {

[[noreturn]] void SaveForEver(TSharedState (&States)[crash::Versions], int V, crash::TSaveCounter& Counter)
{
    Counter.Pid.store(::getpid());
    Counter.Ready.store(1);
    for (;;) {
        Counter.Version.store(V);
        // Wanted.dat and Opinion.dat are written only when they changed; here every save brings
        // something new to them.
        States[V].Wanted.Dirty = true;
        States[V].Wanted.OpinionDirty = true;
        SaveState(States[V]);
        Counter.SavesDone.fetch_add(1);
        V = (V + 1) % crash::Versions;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <DataDir/> <key file> <counter file>\n", argv[0]);
        return 2;
    }
    const int Fd = ::open(argv[3], O_RDWR | O_CLOEXEC);
    void* Page = Fd < 0 ? MAP_FAILED : ::mmap(nullptr, sizeof(crash::TSaveCounter), PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
    if (Page == MAP_FAILED) {
        std::perror("counter");
        return 2;
    }
    auto* Counter = static_cast<crash::TSaveCounter*>(Page);

    TSharedState States[crash::Versions];
    for (int V = 0; V < crash::Versions; ++V) {
        States[V].DataDir = argv[1];
        States[V].SecretKeyFile = argv[2];
        States[V].Clock.Set(crash::Today());
        crash::FillVersion(States[V], V);
    }

    unsigned char First;
    ssize_t n;
    while ((n = ::read(0, &First, 1)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        const pid_t Saver = ::fork();
        if (Saver < 0)
            return 1;
        if (Saver == 0)
            SaveForEver(States, First % crash::Versions, *Counter);
        int Status = 0;
        while (::waitpid(Saver, &Status, 0) < 0)
            if (errno != EINTR)
                return 1;
        if (::write(1, &Status, sizeof Status) != sizeof Status)
            return 1;
    }
    return 0;
}
