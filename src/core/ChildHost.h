#pragma once

#include <QObject>
#include <QVariant>
#include <QString>

class QWidget;

// The main window's side of a child window: windows open other child windows through it.
class ChildHost
{
public:
    virtual ~ChildHost() = default;

    // Shows a child window (single instance of its kind, taken over by the host), brings it forward,
    // gives it the focus and enables it.
    virtual void ShowChildForm(QWidget* child) = 0;
    // The open child window of a kind (its object name), or null.
    virtual QWidget* childForm(const QString& kind) const = 0;
    // Opens the window of a kind: brings the open one forward, else makes a new one.
    virtual QWidget* openChild(const QString& kind) = 0;
};

// Marks a window that has agreed to close: until it is gone it no longer counts as the open window
// of its kind, so a fresh one can be opened at once.
inline void discardChild(QObject* child)
{
    child->setProperty("qrlDiscarded", true);
}
