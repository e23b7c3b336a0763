#pragma once

#include <QObject>

#include <functional>

class AppContext;
class QLineEdit;
class QWidget;

// Lets a ticket-number field take a scanned ticket code: a scanner types the code and Enter. A code
// whose check code is the ticket's own leaves the ticket number in the field and runs `found`; a code
// that matches no sale, or carries another check code, is refused with a message and stays selected
// for the next scan. A plain ticket number typed and Enter runs `found` with the number as typed.
class TicketScan : public QObject
{
    Q_OBJECT

  public:
    TicketScan(AppContext& ctx, QLineEdit* field, QWidget* window, std::function<void()> found);

    // The longest code: a ticket number of up to eight characters, "-" and the check code.
    static constexpr int kCodeLength = 17;

  private:
    void returnPressed();

    AppContext& mCtx;
    QLineEdit* mField = nullptr;
    QWidget* mWindow = nullptr;
    std::function<void()> mFound;
};
