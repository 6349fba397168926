// Sets up a throw-away program folder for the demo (see DemoFolder.h).
//   ostrel_demo_setup <program-folder> <port> [imap]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DemoFolder.h"

int main(int argc, char** argv)
{
    const bool Imap = argc == 4 && std::strcmp(argv[3], "imap") == 0;
    if (argc != 3 && !Imap) {
        std::fprintf(stderr, "usage: ostrel_demo_setup <program-folder> <port> [imap]\n");
        return 2;
    }
    std::string Error;
    if (!ostrel::test::SetUpDemoFolder(argv[1], std::atoi(argv[2]), Error,
                                            Imap ? ostrel::TProtocol::Imap : ostrel::TProtocol::Pop3)) {
        std::fprintf(stderr, "%s\n", Error.c_str());
        return 1;
    }
    return 0;
}
