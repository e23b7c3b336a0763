#pragma once

#include "data/PagedModel.h"

// A report's list shown in a table view, read a page at a time as the view scrolls; amounts, in the
// last column, line up on the right.
class ReportGridModel : public PagedModel
{
    Q_OBJECT

  public:
    explicit ReportGridModel(QObject* parent = nullptr) : PagedModel(parent) {}

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
