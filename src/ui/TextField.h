#pragma once

#include "ui/modUI.h"

#include <QLineEdit>
#include <QObject>
#include <QPointer>

class AppContext;
class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace modUI {

// Where the focus goes from a field: forward to `next`, else the fallback button, else the fallback
// grid (any of them may be missing); backward to `previous`.
struct Neighbours
{
    QLineEdit* previous = nullptr;
    QLineEdit* next = nullptr;
    QAbstractButton* button = nullptr;
    QWidget* grid = nullptr;
};

// The kit attached to one line edit: it selects the text on entry, filters and upper-cases typed
// characters by kind, holds the field to its maximum length in Big5 bytes, moves the focus on when
// the field is complete or on Enter and back on Backspace and the left arrow, opens the station list
// or the calendar on Enter, and checks the text when the focus leaves it for another control of the
// same window: a refused text keeps the focus with its text selected, an accepted one is normalised.
//
//     modUI::TextField::attach(ctx, txtTrainNumber, modUI::FieldKind::TrainNumber,
//                              {txtDate, txtStationID_Origin, nullptr, nullptr}, 3);
//
// The line edit owns the kit. Windows react to `changed` (after the kit's change check) rather than
// to the line edit's own textChanged, and to `left` (the text passed its check and was normalised).
class TextField : public QObject
{
    Q_OBJECT

  public:
    // maxLength in Big5 bytes; -1 takes the line edit's own maximum length (0 when it has none).
    // The line edit's own limit is lifted, so that an over-long paste is reported, not cut silently.
    static TextField* attach(AppContext& ctx, QLineEdit* field, FieldKind kind,
                             const Neighbours& neighbours = {}, int maxLength = -1);
    // The kit attached to a line edit, or null.
    static TextField* of(const QLineEdit* field);

    FieldKind kind() const { return mKind; }
    void setKind(FieldKind kind) { mKind = kind; }
    const Neighbours& neighbours() const { return mNeighbours; }
    void setNeighbours(const Neighbours& neighbours) { mNeighbours = neighbours; }
    int maxLength() const { return mMaxLength; }
    void setMaxLength(int maxLength) { mMaxLength = std::max(0, maxLength); }
    QLineEdit* field() const { return mField; }

  signals:
    // After the change check; `sentOn` when the field was complete and the focus was sent on.
    void changed(bool sentOn);
    // The focus left the field, its text was accepted and normalised.
    void left();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TextField(AppContext& ctx, QLineEdit* field, FieldKind kind, const Neighbours& neighbours, int maxLength);

    bool filterEvent(QEvent* event);
    bool keyPress(QKeyEvent* event);
    // Whether the typed text would take the field past its maximum length.
    bool overLimit(const QString& typed) const;
    bool focusOut(Qt::FocusReason reason);
    void textChanged();

    AppContext& mCtx;
    QPointer<QLineEdit> mField;
    FieldKind mKind = FieldKind::FreeText;
    Neighbours mNeighbours;
    int mMaxLength = 0;
};

// Whether a control taking the focus checks the field that loses it (true unless set otherwise);
// a window's exit button can be spared the check.
void setCausesValidation(QWidget* control, bool causesValidation);
bool causesValidation(const QWidget* control);

// The kit's routines, for a window that routes a field's events itself.
void subTextBoxGotFocus(AppContext& ctx, QLineEdit* field, FieldKind kind);
void subTextBoxKeyDown(AppContext& ctx, int& keyCode, Qt::KeyboardModifiers shift, FieldKind kind,
                       QLineEdit* field, const Neighbours& neighbours);
void subTextBoxKeyPress(ushort& keyAscii, QLineEdit* field, FieldKind kind);
bool subTextBoxChange(AppContext& ctx, FieldKind kind, QLineEdit* field, const Neighbours& neighbours,
                      int maxLength);
void subTextBoxLostFocus(AppContext& ctx, QLineEdit* field, FieldKind kind);
// True refuses the text: the message was shown and the field has the focus again, its text selected.
bool funTextBoxValidate(AppContext& ctx, QLineEdit* field, FieldKind kind);
bool funTextBoxSetFocus(AppContext& ctx, QLineEdit* field, bool selectAll = false, bool caretToEnd = false,
                        bool caretToStart = false);
bool funCommandSetFocus(QAbstractButton* button);
bool funGridSetFocus(QWidget* grid);

// Selects the whole text with the caret at its start.
void selectWhole(QLineEdit* field);

} // namespace modUI
