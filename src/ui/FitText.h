#pragma once

#include "core/Twips.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <algorithm>

// Widths that follow the fonts in use: the twips of a window's design assume the old system fonts,
// so a column or a caption is made wider where its text needs it, never narrower.
namespace fittext {

// A column `widthTwips` wide, or as wide as its heading and `sample` (its widest value) need.
inline void fitColumn(QTableView* view, int column, int widthTwips, const QString& sample = QString())
{
    const QHeaderView* header = view->horizontalHeader();
    const QString heading =
        view->model() ? view->model()->headerData(column, Qt::Horizontal).toString() : QString();
    const QFontMetrics headingMetrics(header->font());
    const int headingNeed = headingMetrics.horizontalAdvance(heading) +
                            2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                            headingMetrics.averageCharWidth();
    const int sampleNeed = sample.isEmpty() ? 0 : QFontMetrics(view->font()).horizontalAdvance(sample) + 10;
    view->setColumnWidth(column, std::max({twips(widthTwips), headingNeed, sampleNeed}));
}

// Every column at least as wide as its heading needs, whatever its rows hold (an empty list too).
inline void widenToHeadings(QTableView* view)
{
    if (!view->model()) {
        return;
    }
    for (int c = 0; c < view->model()->columnCount(); ++c) {
        if (view->isColumnHidden(c)) {
            continue;
        }
        const int before = view->columnWidth(c);
        fitColumn(view, c, 0);
        view->setColumnWidth(c, std::max(before, view->columnWidth(c)));
    }
}

// The width a caption needs inside a framed panel of its own.
inline int captionWidth(const QWidget* panel, const QString& text)
{
    return QFontMetrics(panel->font()).horizontalAdvance(text) +
           2 * QFontMetrics(panel->font()).averageCharWidth() + 4;
}

} // namespace fittext
