#pragma once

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
};
