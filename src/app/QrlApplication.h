#pragma once

#include <QApplication>

class Interaction;

// The top-level guard: a failure no routine handled is shown with its number, description and
// source, and the event loop goes on. Exceptions must not cross Qt's event loop.
class QrlApplication : public QApplication
{
  public:
    QrlApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    void setInteraction(Interaction* interaction) { mInteraction = interaction; }

  private:
    Interaction* mInteraction = nullptr;
};

// The message for an unhandled failure.
QString UnhandledFailureText(std::exception_ptr failure);

// What the top-level guard shows for a failure: a server that went away or kept the data too long, or
// a commit its standby did not confirm, is told in the program's words as a refusal the clerk can act
// on; anything else is the program's unhandled failure.
struct FailureNotice
{
    QString text;
    QString title;
    bool handled = false;
};
FailureNotice NoticeOfFailure(std::exception_ptr failure);
