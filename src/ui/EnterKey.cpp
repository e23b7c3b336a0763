#include "ui/EnterKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class EnterPressesFocusedButton : public QObject
{
  public:
    explicit EnterPressesFocusedButton(QObject* parent) : QObject(parent) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
            return false;
        }
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return false;
        }
        auto* button = qobject_cast<QPushButton*>(watched);
        // Only the button the key was sent to: a key passed on to a parent is no press of it.
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible() ||
            button->menu()) {
            return false;
        }
        // A dialog would otherwise press its default button instead of the one the clerk is on.
        if (!key->isAutoRepeat()) {
            button->click();
        }
        return true;
    }
};

} // namespace

void installEnterPressesFocusedButton()
{
    static const QString name = QStringLiteral("EnterPressesFocusedButton");
    QCoreApplication* app = QCoreApplication::instance();
    if (app && !app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        auto* filter = new EnterPressesFocusedButton(app);
        filter->setObjectName(name);
        app->installEventFilter(filter);
    }
}
