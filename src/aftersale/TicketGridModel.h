#pragma once

#include "aftersale/TicketQuery.h"
#include "data/PagedModel.h"

#include <memory>

class Database;

// The found tickets as a grid reads them: a page at a time in ticket number order as the grid
// scrolls either way, so that ten years of sales open as fast as one day's.
class TicketGridModel : public PagedModel
{
    Q_OBJECT

  public:
    static constexpr int PageSize = 500;

    explicit TicketGridModel(QObject* parent = nullptr);
    ~TicketGridModel() override;

    enum class Start { AtStart, AtEnd };

    // Starts a new listing with its first page (or its last). Throws QrlError and keeps the rows
    // shown before.
    void reset(Database& db, const aftersale::TicketFilter& filter, aftersale::Listing listing,
               Start start = Start::AtStart);

    // The ticket number of a row; empty when there is no such row.
    QString ticketAt(int row) const { return cell(row, 0); }

  private:
    std::unique_ptr<aftersale::TicketPages> mPages;
};
