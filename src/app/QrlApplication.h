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
