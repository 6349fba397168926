// The last run, readable after it ended: the status window closes with its run, so each account's
// final status, with what it brought, is kept and shown on request in a window of the same layout
// (from the status bar's line, its "Last run" button after a failure, and the tray's menu).
#pragma once

#include <QDialog>

#include <string>
#include <unordered_set>
#include <vector>

#include "Unit_SharedState.h"
#include "Unit_StatusRows.h"

class QPushButton;
class QTableView;

namespace ostrel {

class TStatusModel;

struct TLastRun {
    double EndedAt = 0;  // local day count; 0: no run yet
    // Each account's final status followed by what it brought ("OK; 3 new: 2 spam, 1 unsorted"), its
    // bar where the run left it.
    std::vector<TStatusRow> Rows;
};

// The last run from its final rows and the messages held before it (on the UI thread, after the run).
TLastRun MakeLastRun(const TSharedState& S, const std::vector<TStatusRow>& Rows,
                     const std::unordered_set<std::string>& HeldBefore, double EndedAt);

// "2026-12-16 14:05", local time: when the run ended, as the window's caption tells it.
std::string LastRunTime(double EndedAt);

class TFormLastRun final : public QDialog {
    Q_OBJECT
public:
    TFormLastRun(TSharedState& State, QWidget* Parent = nullptr);
    // Shows Run (not modally); the window keeps its own copy of the rows.
    void ShowRun(const TLastRun& Run);

    QTableView* ListViewLastRun = nullptr;
    QPushButton* ButtonClose = nullptr;

private:
    TStatusRows Rows;
    TStatusModel* Model = nullptr;
};

}  // namespace ostrel
