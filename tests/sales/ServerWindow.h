#pragma once

#include "ScriptedInteraction.h"
#include "TestEnv.h"
#include "data/AppContext.h"
#include "sales/TicketRecord.h"

#include <QDate>
#include <QTemporaryDir>

#include <memory>

// A reserved seat of train 211 from A001 to A010 on `day`, as the sale window hands it to the list.
TicketRecord serverSeat(const QDate& day, qint16 carriage, qint16 seatNumber);

// Another window of the office: an installation folder of its own whose qrl.conf names the test
// environment's server, with its own connection, station A001 and format T01.
struct ServerWindow
{
    explicit ServerWindow(const TestEnv& env);

    // The server process that serves this window's connection.
    qlonglong backend();

    QTemporaryDir folder;
    ScriptedInteraction* ui = nullptr;
    std::unique_ptr<AppContext> ctx;
};
