// How big and how long a soak is. The short form is what every test run does; OSTREL_SOAK=long asks for
// the full load (eight mailboxes of 2,000 messages and many rounds), which takes a good while.
//
//   OSTREL_SOAK=long|short     the form (default short)
//   OSTREL_SOAK_SEED=<number>  repeats the random choices of an earlier soak (its first line prints it)
//   OSTREL_SOAK_ROUNDS=<n>     rounds before the final run, in place of the form's own number
#pragma once

#include <cstdint>
#include <string>

namespace ostrel::test {

struct TSoakConfig {
    std::string Form;
    int DovecotAccounts = 8;
    int DovecotMessages = 0;   // per account, before the first run
    int ScriptedAccounts = 3;
    int ScriptedMessages = 0;  // per account, before the first run
    int Rounds = 0;            // runs before the final, uncanceled one
    int Arrivals = 0;          // new messages per account before every run
    int Removals = 0;          // messages another mail client takes away before every run
    int UserMarks = 0;         // messages the user marks or unmarks before every run
    // A run (or a close) that has not ended after this has hung: the soak stops the program there.
    int RunLimitSeconds = 0;
    std::uint64_t Seed = 0;
};

// The form the environment asks for, with the seed given there or a fresh one.
TSoakConfig SoakConfigFromEnvironment();

}  // namespace ostrel::test
