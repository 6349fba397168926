#include "Unit_Status.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "Unit_ThreadSync.h"

namespace ostrel {

void SetUpStatusList(QTableView* L)
{
    L->setEditTriggers(QAbstractItemView::NoEditTriggers);
    L->setSelectionBehavior(QAbstractItemView::SelectRows);
    L->setSelectionMode(QAbstractItemView::SingleSelection);
    L->setShowGrid(true);
    L->setWordWrap(false);
    L->setSortingEnabled(false);
    L->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    L->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    L->verticalHeader()->hide();
    // Report-style rows: one line of text each, so that several accounts fit in the small list.
    const int RowHeight = L->fontMetrics().height() + 4;
    L->verticalHeader()->setMinimumSectionSize(RowHeight);
    L->verticalHeader()->setDefaultSectionSize(RowHeight);
    L->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* H = L->horizontalHeader();
    H->setSectionsClickable(false);
    H->setSectionsMovable(false);
    H->setHighlightSections(false);
    H->setStretchLastSection(false);
    H->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    H->setMinimumSectionSize(0);
    H->setSectionResizeMode(QHeaderView::Fixed);
    L->setColumnWidth(TStatusModel::AccountColumn, 95);
    L->setColumnWidth(TStatusModel::StatusColumn, 150);
    L->setColumnWidth(TStatusModel::BarColumn, 200);
}

// FormCreate of the status window: all it sets up is here, in the constructor.
TFormStatus::TFormStatus(TSharedState& State, const TStatusRows& Rows, QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint), S(State)
{
    setObjectName("FormStatus");
    setWindowTitle(tr("Synchronization"));
    setFixedSize(481, 174);

    StatusModel = new TStatusModel(S, Rows, this);

    ListViewStatus = new QTableView(this);
    ListViewStatus->setObjectName("ListViewStatus");
    ListViewStatus->setAccessibleName(tr("Synchronization status"));
    ListViewStatus->setGeometry(16, 16, 449, 105);
    ListViewStatus->setModel(StatusModel);
    ListViewStatus->setItemDelegate(new TStatusBarDelegate(ListViewStatus));
    SetUpStatusList(ListViewStatus);

    Button1 = new QPushButton(tr("Cancel"), this);
    Button1->setObjectName("Button1");
    Button1->setAccessibleName(tr("Cancel"));
    Button1->setGeometry(203, 136, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &TFormStatus::Button1Click);

    CheckBoxSound = new QCheckBox(tr("Sound"), this);
    CheckBoxSound->setObjectName("CheckBoxSound");
    CheckBoxSound->setAccessibleName(tr("Sound"));
    CheckBoxSound->setGeometry(392, 144, 73, 17);
    connect(CheckBoxSound, &QCheckBox::clicked, this, &TFormStatus::CheckBoxSoundClick);

    // The timer runs for the life of the window; while it is hidden nobody sees the caption change.
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFormStatus::Timer1Timer);
    Timer1->start();
}

int TFormStatus::ShowForRun()
{
    RowsChanged();
    return exec();
}

void TFormStatus::RunEnded() { accept(); }

void TFormStatus::Cancel() { S.SyncCanceled = true; }

void TFormStatus::RowsChanged()
{
    StatusModel->Refresh();
    // The run's start time arrives through the same event, so the caption follows at once rather
    // than up to a second later.
    Timer1Timer();
}

void TFormStatus::Timer1Timer()
{
    setWindowTitle(ElapsedCaption(TickCount(), S.SyncStartTime.load()));
}

void TFormStatus::Button1Click() { Cancel(); }

void TFormStatus::CheckBoxSoundClick() { S.OptionsRecord.PlaySound = CheckBoxSound->isChecked(); }

void TFormStatus::FormShow() { CheckBoxSound->setChecked(S.OptionsRecord.PlaySound); }

void TFormStatus::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);  // centres the window over its parent
    FormShow();
}

}  // namespace ostrel
