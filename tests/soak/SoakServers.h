// The servers of a soak: one real Dovecot with several mailboxes (one of them reached over TLS) and a
// few scripted servers that fail on purpose. Keeps what every message put there looks like, so that a
// message in the program's lists can be told apart from one that got the wrong UID, size or subject,
// and reads what each server holds once it has settled.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DovecotServer.h"
#include "ScriptedPop3Server.h"
#include "SoakConfig.h"
#include "SoakCorpus.h"
#include "Unit_Pop3.h"
#include "Unit_SharedState.h"

namespace ostrel::test {

// What a message put on a server looks like to the program.
struct TServedMessage {
    std::string Account;
    std::int32_t Size = 0;   // what LIST reports
    std::string Subject;     // as the worker decodes it
    bool Fiery = false;      // its sender is on the fiery list: deleted on the server when fetched
};

// Account name -> UIDs its server holds.
using THoldings = std::map<std::string, std::set<std::string>>;

struct TSoakAccount {
    std::string Name;
    bool Scripted = false;
    int Index = 0;  // into the Dovecot users or the scripted servers
    std::string User;
    std::string Password;
    std::string Host;
    int Port = 0;
};

class TSoakServers {
public:
    // Starts the servers and fills every mailbox. Throws std::runtime_error when a server cannot start.
    TSoakServers(const TSoakConfig& Config, const TSoakCorpus& Corpus, std::mt19937_64& Rng);
    ~TSoakServers();

    const std::vector<TSoakAccount>& Accounts() const { return All; }
    const TSoakAccount* Find(const std::string& Name) const;
    // The accounts as the user would have entered them, all active.
    void AddAccountsTo(TSharedState& S) const;
    // Short time-outs, the Dovecot TLS port and its certificate.
    TPop3Options Options() const;

    // UID -> what was put there; every message ever served, whether the server still holds it or not.
    const std::map<std::string, TServedMessage>& Served() const { return Messages; }

    // New mail for every account: Count messages, a few of them from friends or fiery senders.
    void Arrive(int Count);
    // Another mail client takes Count messages away, chosen among what the servers hold.
    std::set<std::string> RemoveSome(int Count, const THoldings& Holdings);

    // Arms, with the given chance per scripted account, one fault that strikes within the next run.
    // NewOnServer and Marked (by account) say how many fetches and deletions the run will make, so that a
    // fault on LIST, TOP or DELE can strike in the middle of them. Returns the faults armed.
    int ArmFaults(double Chance, const std::map<std::string, int>& NewOnServer, const std::map<std::string, int>& Marked);
    // Faults not struck in a run are taken back, so that no run starts with an old one.
    void ClearFaults();
    // The command the fault armed for Account is on ("QUIT", ...), or "" when none is armed.
    std::string ArmedCommand(const std::string& Account) const;
    // "TOP stall x1 after 37": the fault armed for Account, for the soak's log.
    std::string ArmedDescription(const std::string& Account) const;
    // Faults struck, per scripted account and in all.
    int FaultsServed(const std::string& Account) const;
    int FaultsServed() const;

    // What every server holds, read until two readings a moment apart agree: a session that was
    // canceled may still be applying its QUIT on the server when the run has ended.
    THoldings Holdings();

private:
    void AddToDovecot(const TSoakAccount& A, const std::string& Raw, bool Fiery);
    void SetScripted(const TSoakAccount& A, const std::vector<std::string>& Uids);
    std::string NextRaw(bool& Fiery);
    THoldings ReadOnce();

    const TSoakConfig& Config;
    const TSoakCorpus& Corpus;
    std::mt19937_64& Rng;
    std::unique_ptr<TDovecot> Dovecot;
    std::vector<std::unique_ptr<TScriptedPop3Server>> Scripted;
    std::vector<TSoakAccount> All;
    std::map<std::string, TServedMessage> Messages;
    // The scripted servers' messages by UID, to hand each server its mailbox again after a change.
    std::map<std::string, TScriptedMessage> ScriptedMessages;
    std::map<std::string, std::string> Armed;  // account -> command
    std::map<std::string, std::string> ArmedText;
    long Made = 0;
};

// UIDs listed by a plain POP3 session of our own (USER, PASS, UIDL, QUIT). Throws std::runtime_error
// when the server does not answer as it should.
std::vector<std::string> UidlOf(int Port, const std::string& User, const std::string& Password);

}  // namespace ostrel::test
