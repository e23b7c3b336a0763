/*
 * Sets up a further office window for the server tests, with a temporary folder, its own context
 * and connection, and the seat records it sells.
 */
#include "ServerWindow.h"

#include "data/Database.h"
#include "data/InstallConfig.h"

#include <QFile>

TicketRecord serverSeat(const QDate& day, qint16 carriage, qint16 seatNumber)
{
    TicketRecord t;
    t.TrainDate = day;
    t.TrainNumber = 211;
    t.SID_Origin = QStringLiteral("A001");
    t.SID_Destination = QStringLiteral("A010");
    t.CarriageNumber = carriage;
    t.SeatNumber = seatNumber;
    t.TicketPrice = 196;
    return t;
}

ServerWindow::ServerWindow(const TestEnv& env)
{
    // The copy comes first because ReadConnection below takes the connection from this folder.
    QFile::copy(installconfig::ConfigPath(env.folder()), installconfig::ConfigPath(folder.path()));
    auto owned = std::make_unique<ScriptedInteraction>();
    // Taken before the move hands the interaction to the context; ui is therefore usable only
    // while ctx lives.
    ui = owned.get();
    ctx = std::make_unique<AppContext>(std::make_unique<FixedClock>(), std::move(owned));
    ctx->programFolder = folder.path();
    ctx->sConnectionString = installconfig::ReadConnection(folder.path());
    ctx->dbMain = Database::open(ctx->sConnectionString);
    ctx->sDatabaseName = ctx->dbMain->path();
    ctx->sLocalStationID = QStringLiteral("A001");
    ctx->strLabelID = QStringLiteral("T01");
}

qlonglong ServerWindow::backend()
{
    return ctx->db().scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
}
