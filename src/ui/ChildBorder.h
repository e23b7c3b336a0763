#pragma once

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>
#include <QWidget>

// A child window with a fixed border: its size cannot be changed and its frame in the main window
// carries neither a minimise nor a maximise box. The frame is made by the main window, so the
// flags are set when the window is taken into it.
class FixedChildBorder : public QObject
{
public:
    static void apply(QWidget* child, const QSize& size)
    {
        child->setFixedSize(size);
        child->installEventFilter(new FixedChildBorder(child));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange) {
            auto* child = static_cast<QWidget*>(watched);
            if (auto* frame = qobject_cast<QMdiSubWindow*>(child->parentWidget())) {
                frame->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                      | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit FixedChildBorder(QObject* parent) : QObject(parent) {}
};

// Calls action each time the child's frame becomes the main window's active child; the main window
// itself coming back (after a message box) changes nothing. Called at each show of the child: it
// watches from the first show in a frame, which watching remembers.
template <typename Action> void watchChildActivation(QWidget* child, bool& watching, Action action)
{
    auto* frame = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    if (frame && frame->mdiArea() && !watching) {
        watching = true;
        QObject::connect(frame->mdiArea(), &QMdiArea::subWindowActivated, child,
                         [child, frame, action](QMdiSubWindow* active) {
                             if (active == frame && child->isVisible()) {
                                 action();
                             }
                         });
    }
}
