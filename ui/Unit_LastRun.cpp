/*
 * Keeps the outcome of a finished run and shows it in a window that can be reused. MakeLastRun
 * turns the final status rows into a TLastRun whose texts also tell what each account brought.
 * TFormLastRun::ShowRun copies those rows into its own Rows, has the model refresh from them and
 * puts the time from LastRunTime in the caption.
 */
#include "Unit_LastRun.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>

#include "Unit_DateTime.h"
#include "Unit_RunSummary.h"
#include "Unit_Status.h"

namespace ostrel {

TLastRun MakeLastRun(const TSharedState& S, const std::vector<TStatusRow>& Rows,
                     const std::unordered_set<std::string>& HeldBefore, double EndedAt)
{
    TLastRun Run;
    Run.EndedAt = EndedAt;
    // Taken by value, because the text is rewritten while the caller's row must stay as it is; the
    // percentage is carried over unchanged.
    for (TStatusRow Row : Rows) {
        // The command line's line for the account, without its name: the row has it in its own column.
        const std::string Line = CheckLine(Row.Account, Row.Text, CountNew(S, HeldBefore, &Row.Account));
        // Skips the account name and the two characters after it: for a four-letter name the text
        // starts at index 6. The min keeps substr from throwing when the line is shorter than
        // that, which gives an empty text.
        Row.Text = Line.substr(std::min(Line.size(), Row.Account.size() + 2));
        Run.Rows.push_back(std::move(Row));
    }
    return Run;
}

std::string LastRunTime(double EndedAt)
{
    const TDateParts D = DecodeDateTime(EndedAt);
    char Text[64];
    // Zero-padded to a fixed width, so five past nine reads 09:05.
    std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d", D.Year, D.Month, D.Day, D.Hour, D.Minute);
    return Text;
}

TFormLastRun::TFormLastRun(TSharedState& State, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("FormLastRun");
    setWindowTitle(tr("Last run"));
    setAccessibleName(tr("Last run"));
    resize(760, 200);

    // The model is given the Rows member, so ShowRun only has to refill it and call Refresh.
    Model = new TStatusModel(State, Rows, this);
    ListViewLastRun = new QTableView(this);
    ListViewLastRun->setObjectName("ListViewLastRun");
    ListViewLastRun->setAccessibleName(tr("Last run"));
    ListViewLastRun->setModel(Model);
    ListViewLastRun->setItemDelegate(new TStatusBarDelegate(ListViewLastRun));
    SetUpStatusList(ListViewLastRun);
    // The statuses here are whole sentences with what each account brought: they get the room.
    ListViewLastRun->horizontalHeader()->setSectionResizeMode(TStatusModel::StatusColumn, QHeaderView::Stretch);
    ListViewLastRun->setColumnWidth(TStatusModel::BarColumn, 110);

    ButtonClose = new QPushButton(tr("Close"), this);
    ButtonClose->setObjectName("ButtonClose");
    ButtonClose->setAccessibleName(tr("Close"));
    ButtonClose->setDefault(true);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* Outer = new QVBoxLayout(this);
    Outer->addWidget(ListViewLastRun, 1);
    auto* Bottom = new QHBoxLayout;
    Bottom->addStretch(1);
    Bottom->addWidget(ButtonClose);
    Outer->addLayout(Bottom);
}

// May be called again while the window is open; the new run then replaces the old one.
void TFormLastRun::ShowRun(const TLastRun& Run)
{
    // Without this, accounts that took part only in the earlier run would stay in the list.
    Rows.Clear();
    for (const TStatusRow& R : Run.Rows)
        Rows.Update(R.Account, R.Text, R.Percent);
    Model->Refresh();
    // An EndedAt of 0 means no run yet, so the caption then carries no time.
    setWindowTitle(Run.EndedAt > 0 ? tr("Last run - %1").arg(QString::fromLatin1(LastRunTime(Run.EndedAt)))
                                   : tr("Last run"));
    show();
    // show does nothing for a window that is already visible, so it is also raised and activated
    // in case it lies behind others.
    raise();
    activateWindow();
    ListViewLastRun->setFocus();
}

}  // namespace ostrel
