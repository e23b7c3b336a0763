/*
 * Ties the main window's menu items to factories for their child windows and sets the printer
 * backend for tickets. No child window is built here: frmMain stores each factory under its kind,
 * and openChild calls it when the item is triggered and no window of that kind is open.
 */
#include "app/ChildWindows.h"

#include "aftersale/frmTicketCancel.h"
#include "aftersale/frmTicketPrint.h"
#include "app/frmMain.h"
#include "app/frmSetting.h"
#include "designer/frmTicketFormat.h"
#include "printing/QtPrinterBackend.h"
#include "printing/modLabel.h"
#include "reference/frmBaseCode_SeatManage.h"
#include "reference/frmBaseCode_Station.h"
#include "reference/frmBaseCode_TicketPrice.h"
#include "reference/frmBaseCode_TrainTime.h"
#include "reports/frmDayClose.h"
#include "reports/frmReportDaily.h"
#include "sales/frmTicketing.h"

// Call this once, after frmMain has built its menu. A second call would connect each item again,
// and one click would then run openChild twice.
void registerChildWindows(frmMain& main)
{
    // Tickets print on the print system's printers; the core alone knows none.
    modLabel::SetPrinterBackend(std::make_unique<QtPrinterBackend>());
    // The string is both the key of the factory and the object name openChild gives the window, by
    // which an open one is found again. It must be unique, as a repeated kind would replace the
    // earlier factory.
    main.registerChild(main.mnuBaseStationCode, QStringLiteral("frmBaseCode_Station"),
                       [](AppContext& ctx, ChildHost&) { return new frmBaseCode_Station(ctx); });
    main.registerChild(main.mnuBaseCodeTrainTime, QStringLiteral("frmBaseCode_TrainTime"),
                       [](AppContext& ctx, ChildHost&) { return new frmBaseCode_TrainTime(ctx); });
    main.registerChild(main.mnuBaseCodeTicketPrice, QStringLiteral("frmBaseCode_TicketPrice"),
                       [](AppContext& ctx, ChildHost&) { return new frmBaseCode_TicketPrice(ctx); });
    main.registerChild(main.mnuBaseCodeSeatManage, QStringLiteral("frmBaseCode_SeatManage"),
                       [](AppContext& ctx, ChildHost&) { return new frmBaseCode_SeatManage(ctx); });
    main.registerChild(main.mnuSystemSetting, QStringLiteral("frmSetting"),
                       [](AppContext& ctx, ChildHost&) { return new frmSetting(ctx); });
    // Only this window also takes the host, which is the frmMain that openChild passes in.
    main.registerChild(main.mnuTicketing, QStringLiteral("frmTicketing"),
                       [](AppContext& ctx, ChildHost& host) { return new frmTicketing(ctx, host); });
    main.registerChild(main.mnuTicketPrint, QStringLiteral("frmTicketPrint"),
                       [](AppContext& ctx, ChildHost&) { return new frmTicketPrint(ctx); });
    main.registerChild(main.mnuTicketCancel, QStringLiteral("frmTicketCancel"),
                       [](AppContext& ctx, ChildHost&) { return new frmTicketCancel(ctx); });
    main.registerChild(main.mnuReportDaily, QStringLiteral("frmReportDaily"),
                       [](AppContext& ctx, ChildHost&) { return new frmReportDaily(ctx); });
    main.registerChild(main.mnuDayClose, QStringLiteral("frmDayClose"),
                       [](AppContext& ctx, ChildHost&) { return new frmDayClose(ctx); });
    // As with the other entries, a constructor that throws shows no window: openChild catches the
    // failure and returns null.
    main.registerChild(main.mnuSystemTicketFormat, QStringLiteral("frmTicketFormat"),
                       [](AppContext& ctx, ChildHost&) { return new frmTicketFormat(ctx); });
}
