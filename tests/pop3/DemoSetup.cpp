// Sets up a throw-away program folder for the demo: one account pointing at the demo server.
//   ostrel_demo_setup <program-folder> <port>
#include <cstdio>
#include <cstdlib>

#include "Unit_StartStop.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ostrel_demo_setup <program-folder> <port>\n");
        return 2;
    }
    ostrel::TSharedState S;
    S.DataDir = ostrel::ChooseDataDir(argv[1], "");
    if (S.DataDir.empty()) {
        std::fprintf(stderr, "cannot write into %s\n", argv[1]);
        return 1;
    }
    auto A = std::make_unique<ostrel::TAccount>();
    A->Name = "Demo";
    A->Server = "127.0.0.1";
    A->Port = std::atoi(argv[2]);
    A->User = "demo";
    A->Password = "demo";
    S.AccountList.push_back(std::move(A));
    ostrel::SaveState(S);  // defaults besides: a run starts on the first tick, the welcome shows
    return 0;
}
