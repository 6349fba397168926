// Sets up a throw-away program folder for the demo (see DemoFolder.h).
//   ostrel_demo_setup <program-folder> <port>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DemoFolder.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ostrel_demo_setup <program-folder> <port>\n");
        return 2;
    }
    std::string Error;
    if (!ostrel::test::SetUpDemoFolder(argv[1], std::atoi(argv[2]), Error)) {
        std::fprintf(stderr, "%s\n", Error.c_str());
        return 1;
    }
    return 0;
}
