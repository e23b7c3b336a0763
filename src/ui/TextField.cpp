#include "ui/TextField.h"

#include "core/ErrorReport.h"
#include "data/AppContext.h"
#include "data/modDB.h"
#include "ui/frmCalendar.h"
#include "ui/frmModSelect.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>

namespace modUI {

namespace {

const char* const kCausesValidation = "causesValidation";

// Set while the kit puts the focus back into a refused field: the control that had just received
// it loses it again without being checked itself, so two refusing fields cannot chase each other.
bool sRestoringFocus = false;

struct RestoringFocus
{
    bool saved = sRestoringFocus;
    RestoringFocus() { sRestoringFocus = true; }
    ~RestoringFocus() { sRestoringFocus = saved; }
};

struct SkippingChange
{
    bool saved = bolSkipChange;
    SkippingChange() { bolSkipChange = true; }
    ~SkippingChange() { bolSkipChange = saved; }
};

// The window a control belongs to, an MDI child counting as a window of its own.
const QWidget* formOf(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        if (qobject_cast<const QMdiSubWindow*>(p) || p->isWindow()) {
            return p;
        }
    }
    return nullptr;
}

// After a modal exchange of the kit (a message, the list, the calendar) the field's window takes the
// activation back, so the focus it sets is the keyboard's again: not every window manager gives it
// back by itself. A window under another modal dialog is left alone.
void regainWindow(QWidget* field)
{
    if (!field) {
        return;
    }
    QWidget* window = field->window();
    QWidget* modal = QApplication::activeModalWidget();
    if (window->isVisible() && !window->isActiveWindow() && (!modal || modal == window)) {
        window->activateWindow();
    }
}

// A refused field keeps the focus; the mouse press that tried to move it does nothing else either
// (a button is not clicked, a grid row not chosen). Lives for the press being delivered only.
class PressSwallower : public QObject
{
  public:
    PressSwallower() : QObject(qApp)
    {
        qApp->installEventFilter(this);
        QMetaObject::invokeMethod(this, &QObject::deleteLater, Qt::QueuedConnection);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonRelease:
            qApp->removeEventFilter(this);
            deleteLater();
            return false;
        default:
            return false;
        }
    }
};

ushort controlCharOf(int key)
{
    switch (key) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        return 0;
    }
}

// Set while the kit moves the focus out of a field it has already checked and normalised.
QLineEdit* sLeftByKit = nullptr;

struct LeavingByKit
{
    QLineEdit* saved = sLeftByKit;
    explicit LeavingByKit(QLineEdit* field) { sLeftByKit = field; }
    ~LeavingByKit() { sLeftByKit = saved; }
};

bool canTakeFocus(const QWidget* w)
{
    return w && w->isEnabled() && w->isVisible();
}

// The kit checks a field it moves the focus out of before the move, rather than waiting for the
// focus change: right after a dialog the window may not be active yet, and then no focus event comes.
bool leaveField(AppContext& ctx, QLineEdit* field, FieldKind kind, const QWidget* target)
{
    if (!field || !causesValidation(target)) {
        return true;
    }
    QPointer<QLineEdit> f = field;
    if (funTextBoxValidate(ctx, field, kind)) {
        return false;
    }
    if (f) {
        subTextBoxLostFocus(ctx, f, kind);
    }
    if (f) {
        if (TextField* kit = TextField::of(f)) {
            emit kit->left();
        }
    }
    return true;
}

// Forward to the next field, else the fallback button, else the fallback grid; a move made by a key
// that none of them can take goes on by the window's tab order.
void moveOn(AppContext& ctx, QLineEdit* field, FieldKind kind, const Neighbours& n, bool selectAll,
            bool caretToStart, bool fromKey)
{
    QWidget* target = canTakeFocus(n.next)     ? static_cast<QWidget*>(n.next)
                      : canTakeFocus(n.button) ? static_cast<QWidget*>(n.button)
                      : canTakeFocus(n.grid)   ? n.grid
                                               : nullptr;
    if (!target) {
        if (fromKey && field) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(field, &tab);
        }
        return;
    }
    QPointer<QLineEdit> f = field;
    if (!leaveField(ctx, field, kind, target)) {
        return;
    }
    LeavingByKit leaving(f);
    if (funTextBoxSetFocus(ctx, n.next, selectAll, false, caretToStart)) {
        return;
    }
    if (funCommandSetFocus(n.button)) {
        return;
    }
    funGridSetFocus(n.grid);
}

void enterLookup(AppContext& ctx, QLineEdit* field, FieldKind kind, const Neighbours& n)
{
    QPointer<QLineEdit> f = field;
    const QString text = field->text();
    const bool wanted = text.isEmpty() || !IsLookupValue(ctx, text, kind);
    if (!wanted) {
        moveOn(ctx, f, kind, n, true, false, true);
        return;
    }
    if (kind == FieldKind::Date) {
        QDate date;
        if (!ReadsAsDate(text, date)) {
            QString picked = text;
            if (frmCalendar::PickDate(ctx, field->window(), picked) && f) {
                f->setText(picked);
            }
            regainWindow(f);
        }
        if (f) {
            moveOn(ctx, f, kind, n, true, false, true);
        }
        return;
    }
    const LookupCommand lookup = GetLookupCommandText(kind, text);
    if (lookup.isEmpty()) {
        // No list to choose from: an empty field keeps the focus, a filled one moves on.
        if (!text.isEmpty()) {
            moveOn(ctx, f, kind, n, true, false, true);
        }
        return;
    }
    if (!modDB::GetStatementValue(ctx, lookup.sql, lookup.params).isEmpty()) {
        frmModSelect picker(ctx, field->window());
        picker.setSelectCommandText(lookup.sql, lookup.params);
        if (picker.showModal() > 0 && f) {
            f->setText(picker.SelectedValue().value(0));
        }
        regainWindow(f);
    }
    // A picked code that completes the field has sent the focus on already.
    if (f && !f->text().isEmpty() && f->window()->focusWidget() == f) {
        moveOn(ctx, f, kind, n, true, false, true);
    }
}

} // namespace

void setCausesValidation(QWidget* control, bool causes)
{
    if (control) {
        control->setProperty(kCausesValidation, causes);
    }
}

bool causesValidation(const QWidget* control)
{
    if (!control) {
        return true;
    }
    const QVariant v = control->property(kCausesValidation);
    return !v.isValid() || v.toBool();
}

void selectWhole(QLineEdit* field)
{
    const int length = int(field->text().size());
    field->setCursorPosition(length);
    field->cursorBackward(true, length);
}

void subTextBoxGotFocus(AppContext& ctx, QLineEdit* field, FieldKind)
{
    ErrorTrap trap(ctx.ui(), [] { return QStringLiteral("例外程序：\tsubTextBoxGotFocus"); });
    trap.run([&] {
        if (field && !field->text().isEmpty()) {
            selectWhole(field);
        }
    });
}

void subTextBoxKeyDown(AppContext& ctx, int& keyCode, Qt::KeyboardModifiers, FieldKind kind, QLineEdit* field,
                       const Neighbours& n)
{
    if (!field) {
        return;
    }
    const QString text = field->text();
    const int caret = field->cursorPosition();
    const bool selected = field->hasSelectedText();
    switch (keyCode) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        enterLookup(ctx, field, kind, n);
        break;
    case Qt::Key_Backspace:
        // Only a field that was already empty at the previous key press gives way.
        if (text.isEmpty() && intLastTextLength == 0) {
            funTextBoxSetFocus(ctx, n.previous, false, true, false);
        }
        break;
    case Qt::Key_Left:
        if (caret == 0 && !selected) {
            funTextBoxSetFocus(ctx, n.previous, false, true, false);
        }
        break;
    case Qt::Key_Right:
        if (caret >= text.size()) {
            moveOn(ctx, field, kind, n, false, true, true);
        }
        break;
    default:
        break;
    }
}

void subTextBoxKeyPress(ushort& keyAscii, QLineEdit* field, FieldKind kind)
{
    if (field) {
        intLastTextLength = qint16(std::min<qsizetype>(field->text().size(), 32767));
    }
    keyAscii = FilterKeyChar(kind, keyAscii);
}

bool subTextBoxChange(AppContext& ctx, FieldKind kind, QLineEdit* field, const Neighbours& n, int maxLength)
{
    if (bolSkipChange || !field) {
        return false;
    }
    const QString text = field->text();
    if (maxLength > 0 && Big5Length(text) > maxLength) {
        QPointer<QLineEdit> f = field;
        ctx.ui().message(LengthMessage(text, maxLength), QStringLiteral("欄位檢查"), MsgIcon::Warning,
                         MsgButtons::Ok, std::nullopt, field->window());
        regainWindow(f);
        if (f) {
            {
                SkippingChange skip;
                f->setText(Big5Left(text, maxLength));
            }
            f->setFocus(Qt::OtherFocusReason);
            selectWhole(f);
        }
        return false;
    }
    const qint16 complete = funAutoNextLength(kind);
    if (complete > 0 && text.size() >= complete) {
        moveOn(ctx, field, kind, n, false, false, false);
        return true;
    }
    return false;
}

void subTextBoxLostFocus(AppContext& ctx, QLineEdit* field, FieldKind kind)
{
    if (!field || field->text().isEmpty()) {
        return;
    }
    const QString text = LostFocusText(kind, field->text(), ctx.clock().today());
    if (text != field->text()) {
        SkippingChange skip;
        field->setText(text);
    }
}

bool funTextBoxValidate(AppContext& ctx, QLineEdit* field, FieldKind kind)
{
    if (!field) {
        return false;
    }
    const QString message = ValidateMessage(ctx, kind, field->text(), ctx.clock().today());
    if (message.isEmpty()) {
        return false;
    }
    QPointer<QLineEdit> f = field;
    ctx.ui().message(message, QStringLiteral("欄位驗證"), MsgIcon::Warning, MsgButtons::Ok, std::nullopt,
                     field->window());
    regainWindow(f);
    if (f) {
        RestoringFocus restoring;
        funTextBoxSetFocus(ctx, f, true, false, false);
    }
    return true;
}

bool funTextBoxSetFocus(AppContext& ctx, QLineEdit* field, bool selectAll, bool caretToEnd, bool caretToStart)
{
    if (!field) {
        return false;
    }
    QPointer<QLineEdit> f = field;
    bool result = false;
    QString text;
    ErrorTrap trap(ctx.ui(), [] { return QStringLiteral("例外程序：\tmodUI.funTextBoxSetFocus\r\n"); });
    if (!trap.run([&] { text = f->text(); })) {
        return result;
    }
    if (!trap.run([&] {
            if (f->isEnabled() && f->isVisible()) {
                f->setFocus(Qt::OtherFocusReason);
                result = true;
            }
        })) {
        return result;
    }
    // Qt delivers the focus events at once, so the selection can be set without waiting for events;
    // waiting would also let keys typed ahead land before the selection.
    if (selectAll && !trap.run([&] {
            f->setCursorPosition(int(text.size()));
            f->cursorBackward(true, int(text.size()));
        })) {
        return result;
    }
    if (caretToEnd && !trap.run([&] { f->setCursorPosition(int(text.size())); })) {
        return result;
    }
    if (caretToStart && !trap.run([&] { f->setCursorPosition(0); })) {
        return result;
    }
    return result;
}

bool funCommandSetFocus(QAbstractButton* button)
{
    if (!button || !button->isEnabled() || !button->isVisible()) {
        return false;
    }
    button->setFocus(Qt::OtherFocusReason);
    return true;
}

bool funGridSetFocus(QWidget* grid)
{
    if (!grid || !grid->isEnabled() || !grid->isVisible()) {
        return false;
    }
    grid->setFocus(Qt::OtherFocusReason);
    return true;
}

TextField::TextField(AppContext& ctx, QLineEdit* field, FieldKind kind, const Neighbours& neighbours,
                     int maxLength)
    : QObject(field), mCtx(ctx), mField(field), mKind(kind), mNeighbours(neighbours)
{
    setObjectName(QStringLiteral("modUI.TextField"));
    if (maxLength < 0) {
        // QLineEdit's default limit means "none".
        maxLength = field->maxLength() >= 32767 ? 0 : field->maxLength();
    }
    mMaxLength = maxLength;
    field->setMaxLength(32767);
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, &TextField::textChanged);
}

TextField* TextField::attach(AppContext& ctx, QLineEdit* field, FieldKind kind, const Neighbours& neighbours,
                             int maxLength)
{
    if (!field) {
        return nullptr;
    }
    if (TextField* existing = of(field)) {
        existing->setKind(kind);
        existing->setNeighbours(neighbours);
        if (maxLength >= 0) {
            existing->setMaxLength(maxLength);
        }
        return existing;
    }
    return new TextField(ctx, field, kind, neighbours, maxLength);
}

TextField* TextField::of(const QLineEdit* field)
{
    return field ? field->findChild<TextField*>(QStringLiteral("modUI.TextField"), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mField) {
        return false;
    }
    // No failure may leave an event handler: it is reported with its number, description and source,
    // and retry handles the event again.
    bool handled = false;
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tmodUI.TextField.eventFilter"); });
    trap.run([&] { handled = filterEvent(event); });
    return handled;
}

bool TextField::filterEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            subTextBoxGotFocus(mCtx, mField, mKind);
        }
        return false;
    }
    case QEvent::FocusOut:
        // A refused field has the focus again: the line edit must not see it leave.
        return focusOut(static_cast<QFocusEvent*>(event)->reason());
    case QEvent::KeyPress:
        return keyPress(static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

bool TextField::keyPress(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        return false;
    }
    QPointer<QLineEdit> f = mField;
    int keyCode = key;
    subTextBoxKeyDown(mCtx, keyCode, event->modifiers(), mKind, f, mNeighbours);
    if (!f) {
        return true;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool stillHere = f->hasFocus();

    // The character of the key, filtered by kind; the free-text kind takes every character as typed.
    QString typed = event->text();
    if (typed.isEmpty() && controlCharOf(key) != 0) {
        typed = QChar(controlCharOf(key));
    }
    const bool shortcut = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                          !typed.isEmpty() && typed.at(0).unicode() >= 32;
    if (typed.isEmpty() || shortcut) {
        return enter || !stillHere;
    }
    if (mKind == FieldKind::FreeText) {
        return enter || !stillHere || overLimit(typed);
    }
    QString kept;
    for (const QChar c : typed) {
        ushort code = c.unicode();
        subTextBoxKeyPress(code, f, mKind);
        if (code != 0) {
            kept += QChar(code);
        }
    }
    if (enter || !stillHere) {
        return true;
    }
    // A character typed past the field's length is simply not taken; the message is for pastes.
    if (overLimit(kept)) {
        return true;
    }
    if (kept == typed) {
        return false;
    }
    if (!kept.isEmpty() && !f->isReadOnly()) {
        f->insert(kept);
    }
    return true;
}

bool TextField::overLimit(const QString& typed) const
{
    if (mMaxLength <= 0 || !mField || typed.isEmpty() || typed.at(0).category() == QChar::Other_Control) {
        return false;
    }
    QString after = mField->text();
    if (mField->hasSelectedText()) {
        after.remove(mField->selectionStart(), mField->selectedText().size());
        after.insert(mField->selectionStart(), typed);
    } else {
        after.insert(mField->cursorPosition(), typed);
    }
    return Big5Length(after) > mMaxLength;
}

bool TextField::focusOut(Qt::FocusReason reason)
{
    if (sRestoringFocus || !mField || sLeftByKit == mField) {
        return false;
    }
    // Leaving for another window, a menu or a popup is no move inside this window.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
        reason == Qt::MenuBarFocusReason) {
        return false;
    }
    // A field being hidden or disabled cannot keep the focus, so there is nothing to refuse.
    if (!mField->isEnabled() || !mField->isVisible()) {
        return false;
    }
    QWidget* to = QApplication::focusWidget();
    if (!to || to == mField || formOf(to) != formOf(mField)) {
        return false;
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != mField->window()) {
        return false;
    }
    if (causesValidation(to) && funTextBoxValidate(mCtx, mField, mKind)) {
        if (reason == Qt::MouseFocusReason) {
            new PressSwallower;
        }
        return true;
    }
    subTextBoxLostFocus(mCtx, mField, mKind);
    emit left();
    return false;
}

void TextField::textChanged()
{
    bool sentOn = false;
    ErrorTrap trap(mCtx.ui(), [] { return QStringLiteral("例外程序：\tsubTextBoxChange"); });
    trap.run([&] { sentOn = subTextBoxChange(mCtx, mKind, mField, mNeighbours, mMaxLength); });
    emit changed(sentOn);
}

} // namespace modUI
