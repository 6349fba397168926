// Address books of 100,000 entries read and merged into a white list that already holds 10,000 rules.
#include <benchmark/benchmark.h>

#include <QStringEncoder>

#include <memory>
#include <optional>
#include <random>
#include <string>

#include "Unit_Csv.h"
#include "Unit_ImportContacts.h"
#include "Unit_VCard.h"

using namespace ostrel;

namespace {

constexpr int Entries = 100000;

const char* const Given[] = {"Anna", "Boris", "Clara", "David", "Elena", "Frank", "Галина", "Игорь", "Jana", "Karl",
                             "Людмила", "Marc", "Nina", "Олег", "Paula", "Quentin"};
const char* const Family[] = {"Smith", "Müller", "Иванов", "Rossi", "García", "Kowalski", "Петрова", "Dubois",
                              "Nakamura", "O'Brien", "Сидоров", "Jensen"};
const char* const Domains[] = {"example.com", "mail.example.org", "example.ru", "work.example.net", "uni.example.edu"};

std::string Address(int i, int Which)
{
    return "user" + std::to_string(i) + (Which ? ".home" : "") + "@" + Domains[(i + Which) % 5];
}

std::string Name(std::mt19937& Rng)
{
    return std::string(Given[Rng() % std::size(Given)]) + " " + Family[Rng() % std::size(Family)];
}

// vCard 3.0 as phones and Google write it: one or two addresses with TYPE parameters, a folded note on
// every fifth card, a group prefix on every seventh.
QByteArray VCardFile()
{
    std::mt19937 Rng(7);
    std::string Out;
    Out.reserve(std::size_t(Entries) * 200);
    for (int i = 0; i < Entries; ++i) {
        const std::string N = Name(Rng);
        Out += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + N + "\r\nN:" + N.substr(N.find(' ') + 1) + ";" + N.substr(0, N.find(' ')) +
               ";;;\r\n";
        Out += std::string(i % 7 == 0 ? "item1." : "") + "EMAIL;TYPE=INTERNET;TYPE=WORK;TYPE=pref:" + Address(i, 0) + "\r\n";
        if (i % 3 == 0)
            Out += "EMAIL;TYPE=INTERNET;TYPE=HOME:" + Address(i, 1) + "\r\n";
        Out += "TEL;TYPE=CELL:+49 170 " + std::to_string(1000000 + i) + "\r\n";
        if (i % 5 == 0)
            Out += "NOTE:Met at the conference in spring\\, talked about the new proj\r\n ect and the budget for next ye\r\n ar.\r\n";
        Out += "END:VCARD\r\n";
    }
    return QByteArray::fromStdString(Out);
}

// Outlook's columns, abridged, with quoted fields now and then.
QByteArray CsvFile()
{
    std::mt19937 Rng(8);
    std::string Out = "First Name,Middle Name,Last Name,Company,Notes,E-mail Address,E-mail Type,E-mail Display Name,"
                      "E-mail 2 Address,E-mail 2 Type,Mobile Phone\r\n";
    Out.reserve(std::size_t(Entries) * 160);
    for (int i = 0; i < Entries; ++i) {
        const std::string N = Name(Rng);
        const std::string First = N.substr(0, N.find(' ')), Last = N.substr(N.find(' ') + 1);
        Out += First + ",," + Last + ",\"Acme, Inc.\"," + (i % 5 == 0 ? "\"Line one\r\nline \"\"two\"\"\"" : "") + "," +
               Address(i, 0) + ",SMTP,\"" + N + " (" + Address(i, 0) + ")\"," + (i % 3 == 0 ? Address(i, 1) : "") +
               ",SMTP,+49 170 " + std::to_string(1000000 + i) + "\r\n";
    }
    return QByteArray::fromStdString(Out);
}

// 10,000 rules, every tenth an address of the book in another case.
TAddressList WhiteList()
{
    TAddressList L;
    for (int i = 0; i < 10000; ++i) {
        std::string A = i % 10 == 0 ? Address(i * 10, 0) : "friend" + std::to_string(i) + "@example.com";
        for (char& c : A)
            c = i % 20 == 0 && c >= 'a' && c <= 'z' ? char(c - 32) : c;
        L.push_back(std::make_unique<TAddressItem>(TAddressItem{A, "", 3, 45000.0, 12000}));
    }
    return L;
}

TAddressList Copy(const TAddressList& L)
{
    TAddressList C;
    C.reserve(L.size());
    for (const auto& I : L)
        C.push_back(std::make_unique<TAddressItem>(*I));
    return C;
}

// What the program passes: Windows-1251 when every character of the name has a byte there.
std::optional<std::string> ToWin1251(const QString& Name)
{
    QStringEncoder Encoder("windows-1251");
    const QByteArray B = Encoder.encode(Name);
    if (Encoder.hasError())
        return std::nullopt;
    return B.toStdString();
}

void BM_ReadVCards(benchmark::State& State)
{
    const QByteArray File = VCardFile();
    std::size_t Contacts = 0;
    for (auto _ : State)
        Contacts = ReadVCards(File).size();
    State.counters["contacts"] = double(Contacts);
    State.SetBytesProcessed(State.iterations() * File.size());
}
BENCHMARK(BM_ReadVCards)->Unit(benchmark::kMillisecond);

void BM_ReadCsv(benchmark::State& State)
{
    const QByteArray File = CsvFile();
    std::size_t Contacts = 0;
    for (auto _ : State) {
        bool IsCsv = false;
        Contacts = ReadCsv(File, &IsCsv).size();
    }
    State.counters["contacts"] = double(Contacts);
    State.SetBytesProcessed(State.iterations() * File.size());
}
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);

// Reading and merging, the whole work of an import once the file is in memory.
void BM_ImportFile(benchmark::State& State, bool Csv)
{
    const QByteArray File = Csv ? CsvFile() : VCardFile();
    const TAddressList Base = WhiteList();
    TImportSummary S;
    for (auto _ : State) {
        State.PauseTiming();
        TAddressList White = Copy(Base);
        State.ResumeTiming();
        bool IsCsv = false;
        S = ImportContacts(White, Csv ? ReadCsv(File, &IsCsv) : ReadVCards(File), 45100.0, ToWin1251);
        State.PauseTiming();
        White.clear();
        State.ResumeTiming();
    }
    State.counters["added"] = S.Added;
    State.counters["listed"] = S.AlreadyListed;
}
BENCHMARK_CAPTURE(BM_ImportFile, VCard, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportFile, Csv, true)->Unit(benchmark::kMillisecond);

// The merge alone at its largest: 100,000 contacts, half of them known, into 100,000 rules; with the
// names converted as the program converts them (an encoder made for each name), and without.
void BM_ImportLargeList(benchmark::State& State, bool Convert)
{
    std::vector<TContact> Contacts;
    TAddressList Base;
    for (int i = 0; i < Entries; ++i) {
        Contacts.push_back({QStringLiteral("Name %1").arg(i), QString::fromStdString(Address(i * 2, 0))});
        Base.push_back(std::make_unique<TAddressItem>(TAddressItem{Address(i, 0), "", 1, 45000.0, 0}));
    }
    TImportSummary S;
    for (auto _ : State) {
        State.PauseTiming();
        TAddressList White = Copy(Base);
        State.ResumeTiming();
        S = ImportContacts(White, Contacts, 45100.0, Convert ? ToWin1251 : nullptr);
        State.PauseTiming();
        White.clear();
        State.ResumeTiming();
    }
    State.counters["added"] = S.Added;
    State.counters["listed"] = S.AlreadyListed;
}
BENCHMARK_CAPTURE(BM_ImportLargeList, Converted, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImportLargeList, Unconverted, false)->Unit(benchmark::kMillisecond);

}  // namespace
