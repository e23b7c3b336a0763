/*
 * Swaps the grid over to a new ticket listing, opened at its first or last page, and goes back to
 * the former listing if that load throws.
 */
#include "aftersale/TicketGridModel.h"

TicketGridModel::TicketGridModel(QObject* parent) : PagedModel(parent)
{
    setPageSize(PageSize);
}

TicketGridModel::~TicketGridModel() = default;

void TicketGridModel::reset(Database& db, const aftersale::TicketFilter& filter, aftersale::Listing listing,
                            Start start)
{
    auto pages = std::make_unique<aftersale::TicketPages>(db, filter, listing);
    setSource(pages.get());
    try {
        if (start == Start::AtEnd) {
            anchorAtEnd();
        } else {
            reload();
        }
    } catch (...) {
        // The new page source dies with this scope, so the base must point at the old one again
        // first.
        setSource(mPages.get());
        throw;
    }
    mPages = std::move(pages);
}
