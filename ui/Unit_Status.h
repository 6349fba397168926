// The window shown for the whole of a synchronisation run: a row per account with its status text and
// a coloured bar, the elapsed time in the caption, a Cancel button and the end-of-run sound switch.
//
// Threads: everything here runs on the UI thread. The rows themselves belong to the run and are
// written by its workers under StatusLock; the window only reads them, under the same lock, and is
// told of changes through RowsChanged, queued by the run's TSyncEvents::StatusChanged.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Unit_SharedState.h"
#include "Unit_StatusRows.h"

class QCheckBox;
class QPushButton;
class QTableView;
class QTimer;

namespace ostrel {

// "hh:mm:ss" for the time from Start to Now on the 32-bit millisecond tick count, which may have
// wrapped in between. Seconds are rounded halves to even; the hours take as many digits as they need.
std::string ElapsedTime(std::uint32_t Now, std::uint32_t Start);
// "Synchronization - hh:mm:ss", the status window's caption, in the user's language.
QString ElapsedCaption(std::uint32_t Now, std::uint32_t Start);

// The bar colour of the row with this index; the sixteen colours repeat.
QColor BarColor(std::size_t Row);

// The pixels the bar of a row covers (corners inclusive, as QRect has them), for the widths of the
// first two columns and a row rectangle whose left edge is where the first column starts and whose
// height is the row's pitch. The bar runs from one pixel inside the third column to two pixels per
// percent; its bottom stops one pixel short of the next row, where the grid line is. At 0 % it is the
// single pixel column at the start of the third column. Percent is held to 0-100, so that no figure
// can paint over the neighbouring columns.
QRect BarRect(int Col0Width, int Col1Width, const QRect& RowRect, int Percent);

// The rows of a run as a table: account, status text, percent. It keeps no copy of the rows: every
// data() reads the run's row under StatusLock. The row count is the one the view was last told,
// so that rows the workers add between two refreshes reach the view as proper insertions.
class TStatusModel final : public QAbstractTableModel {
public:
    enum { AccountColumn, StatusColumn, BarColumn, ColumnCount };
    // The percent of a row as a number, for the bar.
    static constexpr int PercentRole = Qt::UserRole;

    TStatusModel(TSharedState& State, const TStatusRows& Rows, QObject* Parent = nullptr);

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    // Brings the view up to the rows as they are now: changed texts, new rows, or fewer rows after a
    // new run cleared them.
    void Refresh();

private:
    // Whether Index is a cell of this table as the view knows it.
    bool Holds(const QModelIndex& Index) const;

    TSharedState& S;
    const TStatusRows& Rows;
    std::size_t Shown = 0;  // rows the view knows of
};

// Draws the third column as the row's bar; the percent itself is never drawn as text.
class TStatusBarDelegate final : public QStyledItemDelegate {
public:
    explicit TStatusBarDelegate(QTableView* View);
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

private:
    QTableView* View;
};

// The look of a list of status rows: report-style rows of one line, the columns' widths fixed.
void SetUpStatusList(QTableView* List);

class TFormStatus final : public QDialog {
    Q_OBJECT
public:
    // Rows are the run's rows (TSyncRun::Status), guarded by State.StatusLock.
    TFormStatus(TSharedState& State, const TStatusRows& Rows, QWidget* Parent = nullptr);

    // Shows the window modally until RunEnded; the rows are shown as the run left them (the run
    // clears them when it starts). Returns QDialog::Accepted.
    int ShowForRun();
    // Asks the run to stop, as the Cancel button does.
    void Cancel();

    TStatusModel* Model() const { return StatusModel; }

    QTableView* ListViewStatus = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* CheckBoxSound = nullptr;
    QTimer* Timer1 = nullptr;

public slots:
    // Queued from TSyncEvents::StatusChanged: a row or the start time of the run changed.
    void RowsChanged();
    // The run is over: the window closes.
    void RunEnded();

    void Timer1Timer();
    void Button1Click();
    void CheckBoxSoundClick();
    void FormShow();

    // The user cannot close the window (Esc, the window manager's close): only the end of the run does.
    void reject() override {}

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TSharedState& S;
    TStatusModel* StatusModel = nullptr;
};

}  // namespace ostrel
