#pragma once

#include <QEvent>
#include <QMdiSubWindow>
#include <QObject>
#include <QWidget>

// A child window of fixed size: once the main window takes it into a frame, the frame gets a
// close box but no minimise or maximise box.
class FixedChildFrame : public QObject
{
public:
    static void apply(QWidget* child, const QSize& size)
    {
        child->setFixedSize(size);
        child->installEventFilter(new FixedChildFrame(child));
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
    explicit FixedChildFrame(QObject* parent) : QObject(parent) {}
};
