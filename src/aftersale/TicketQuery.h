#pragma once

#include "data/PagedQuery.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class Database;

// The search for sold tickets shared by the reprint and refund windows.
namespace aftersale {

// The filled filters; an empty one adds no condition.
struct TicketFilter
{
    QString ticketId;
    std::optional<QDate> travelDate;
    std::optional<double> trainNumber;
};

enum class Listing {
    // Only tickets not refunded.
    Unrefunded,
    // Every ticket, with a last column 退票 that reads "(已退票)" for a refunded one.
    IncludingRefunded,
};

struct TicketGrid
{
    QStringList columns;
    QList<QStringList> rows;
};

// One page of the ticket query: the tickets after `after` in ticket number order (before it, nearest
// first, going backward), at most `limit` of them (0: all). Ten years of sales are read a page at a
// time, as the grid scrolls either way.
struct TicketPage
{
    QString after;
    int limit = 0;
    bool backward = false;
    // `after` itself is one of them.
    bool inclusive = false;
};

// The query text and its bound values: 車票編號, 乘車日期, 車次, 起站名稱, 迄站名稱, 車廂編號, 座位編號,
// 車程名稱, 票別名稱, 票價 (and 退票); a 0 of 車次 (a branch-line train), 車廂編號 or 座位編號 (an unreserved
// seat) reads empty. Sales whose codes are missing from the code tables are not listed.
QString TicketQuerySql(const TicketFilter& filter, Listing listing, QVariantList& params,
                       const TicketPage& page = {});

// Runs the ticket query; throws QrlError.
TicketGrid LoadTickets(Database& db, const TicketFilter& filter, Listing listing,
                       const TicketPage& page = {});

// The ticket query read by pages in ticket number order, for a grid over ten years of sales.
class TicketPages : public paged::PageSource
{
  public:
    TicketPages(Database& db, TicketFilter filter, Listing listing)
        : mDb(db), mFilter(std::move(filter)), mListing(listing)
    {
    }
    paged::RowPage read(paged::Direction direction, const QVariantList& from, int skip, int limit) override;

  private:
    Database& mDb;
    TicketFilter mFilter;
    Listing mListing;
};

// The ticket picker's list: 車票編號 and 乘車日期, of every sale or of those not refunded.
QString TicketPickerSql(Listing listing);

// The train picker's list: 車次 and 上下行方向 ("上行" for direction 1, "下行" otherwise).
QString TrainPickerSql();

} // namespace aftersale
