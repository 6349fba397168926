// The options dialog on real widgets, opened the way the main window opens it, with the account,
// address and word dialogs answered by the test instead of a person.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "MessageBuilder.h"
#include "Unit_Options.h"

namespace ostrel::test {

// Stands in for the main window: records what OK asks of it.
struct TFakeHost final : TOptionsHost {
    TSharedState* S = nullptr;
    int Cleared = 0;
    int Refreshed = 0;
    std::vector<bool> Switches;
    void ClearFields() override { ++Cleared; }
    void SwitchHeadersPanel(bool Show) override
    {
        Switches.push_back(Show);
        S->OptionsRecord.ShowHeadersPanel = Show;
    }
    void RefreshViews() override { ++Refreshed; }
    TOstrelSettings Own;
    int Applied = 0;
    TOstrelSettings& OwnSettings() override { return Own; }
    void ApplySettings() override { ++Applied; }
};

enum class TClose { OK, Cancel, Esc, CloseBox };

inline const char* NameOf(TClose How)
{
    switch (How) {
    case TClose::OK: return "OK";
    case TClose::Cancel: return "Cancel";
    case TClose::Esc: return "Esc";
    case TClose::CloseBox: return "close box";
    }
    return "?";
}

// Every list the dialog edits, as one text, to compare before and after.
inline std::string Snapshot(const TSharedState& S)
{
    std::ostringstream Out;
    for (const auto& A : S.AccountList)
        Out << "account " << A->Active << ' ' << A->Name << ' ' << A->Server << ' ' << A->Port << ' ' << A->User
            << ' ' << A->Password << '\n';
    for (const TAddressList* L : {&S.WhiteAddrList, &S.BlackAddrList, &S.FireAddrList}) {
        for (const auto& I : *L)
            Out << "address " << I->Address << ' ' << I->Comment << ' ' << I->MessageCount << ' ' << I->LastSeen
                << ' ' << I->TotalSize << '\n';
        Out << "--\n";
    }
    for (const TWordList* L : {&S.WhiteWordList, &S.BlackWordList, &S.FireWordList}) {
        for (const auto& I : *L)
            Out << "word " << I->Word << ' ' << I->MessageCount << ' ' << I->LastSeen << ' ' << I->TotalSize << '\n';
        Out << "--\n";
    }
    return Out.str();
}

struct OptionsDialog : ::testing::Test {
    TSharedState S;
    TFakeHost Host;
    std::unique_ptr<TFormOptions> Form;
    // What the test does in place of a person in the account, address or word dialog.
    std::function<void(QDialog&)> Answer;
    int DialogsShown = 0;

    void Open()
    {
        Host.S = &S;
        Form = std::make_unique<TFormOptions>(S, &Host);
        Form->ShowModal = [this](QDialog& D) {
            ++DialogsShown;
            if (Answer)
                Answer(D);
        };
    }

    // The options action: Steps run while the dialog is shown modally, then it closes as How says.
    void RunWithUndo(const std::function<void()>& Steps, TClose How)
    {
        QTimer::singleShot(0, Form.get(), [this, Steps, How] {
            Steps();
            Close(How);
        });
        Form->ActionShowOptionDialogExecute();
    }

    void Close(TClose How)
    {
        switch (How) {
        case TClose::OK: Form->ButtonOK->click(); break;
        case TClose::Cancel: Form->ButtonCancel->click(); break;
        case TClose::Esc: Key(Qt::Key_Escape); break;
        case TClose::CloseBox: Form->close(); break;
        }
    }

    // A key as a person types it: to the control with the focus.
    void Key(Qt::Key K)
    {
        QWidget* Target = Form->focusWidget() ? Form->focusWidget() : Form.get();
        QTest::keyClick(Target, K);
    }
};

}  // namespace ostrel::test
