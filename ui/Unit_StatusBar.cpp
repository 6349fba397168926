#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <array>

#include "Unit_Rounding.h"
#include "Unit_Status.h"

namespace ostrel {

namespace {

constexpr std::array<QRgb, 16> Colors = {
    qRgb(255, 0, 0),     qRgb(0, 128, 0),   qRgb(255, 255, 0), qRgb(0, 0, 255),
    qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(255, 0, 255), qRgb(0, 128, 128),
    qRgb(0, 0, 128),     qRgb(128, 0, 0),   qRgb(0, 255, 0),   qRgb(128, 128, 0),
    qRgb(128, 0, 128),   qRgb(192, 192, 192), qRgb(0, 255, 255), qRgb(0, 0, 0),
};

}  // namespace

QColor BarColor(std::size_t Row) { return QColor(Colors[Row % Colors.size()]); }

QRect BarRect(int Col0Width, int Col1Width, const QRect& RowRect, int Percent)
{
    // The edges are those of a classic pen-and-brush rectangle, whose right and bottom edges lie just
    // outside what it paints, and which is drawn the same whichever way round its edges are given:
    // that is why 0 % (right edge left of the left edge) still shows a one-pixel line.
    const int Start = RowRect.left() + Col0Width + Col1Width;
    const int Left = Start + 1;
    const int Right = Start + static_cast<int>(RoundHalfEven(std::clamp(Percent, 0, 100) * 200 / 100.0));
    const int Top = RowRect.top();
    const int Bottom = RowRect.top() + RowRect.height() - 1;
    return QRect(QPoint(std::min(Left, Right), std::min(Top, Bottom)),
                 QPoint(std::max(Left, Right) - 1, std::max(Top, Bottom) - 1));
}

TStatusBarDelegate::TStatusBarDelegate(QTableView* TheView) : QStyledItemDelegate(TheView), View(TheView) {}

// ListViewStatusCustomDrawSubItem: the status view's third column is drawn here, cell by cell.
void TStatusBarDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    if (Index.column() != TStatusModel::BarColumn) {
        QStyledItemDelegate::paint(Painter, Option, Index);
        return;
    }
    const QVariant Percent = Index.data(TStatusModel::PercentRole);
    if (!Percent.isValid())
        return;  // the row went away with a new run; the next refresh removes it from the view
    const int W0 = View->columnWidth(TStatusModel::AccountColumn);
    const int W1 = View->columnWidth(TStatusModel::StatusColumn);
    const QRect Row(Option.rect.left() - W0 - W1, Option.rect.top(), W0 + W1 + Option.rect.width(),
                    View->rowHeight(Index.row()));
    const QRect Bar = BarRect(W0, W1, Row, Percent.toInt());
    Painter->save();
    Painter->fillRect(Bar, Qt::black);
    if (Bar.width() > 2 && Bar.height() > 2)
        Painter->fillRect(Bar.adjusted(1, 1, -1, -1), BarColor(static_cast<std::size_t>(Index.row())));
    Painter->restore();
}

}  // namespace ostrel
