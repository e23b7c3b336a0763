/*
 * Builds the captions, value panels and date row that the report windows share, and reads the day
 * back from the date field. The widgets are children of the given parent, which deletes them; the
 * calling window places them in a layout and connects their signals.
 */
#include "reports/ReportFields.h"

#include "ui/TextField.h"
#include "ui/modUI.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace reportfields {

QLabel* captionPanel(const QString& caption, int minimumWidth, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Raised);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(minimumWidth);
    return label;
}

QLabel* valuePanel(const char* name, int minimumWidth, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(minimumWidth);
    return label;
}

DateQuery dateQuery(AppContext& ctx, QWidget* parent)
{
    DateQuery row;
    row.txtDate = new QLineEdit(parent);
    row.txtDate->setObjectName(QStringLiteral("txtDate"));
    // Ten characters are the length of yyyy/MM/dd.
    row.txtDate->setMaxLength(10);
    modUI::TextField::attach(ctx, row.txtDate, modUI::FieldKind::Date, {}, 10);
    row.sscSelectDate = new QPushButton(QStringLiteral("..."), parent);
    row.sscSelectDate->setObjectName(QStringLiteral("sscSelectDate"));
    // In a dialog, Enter must not press the calendar button.
    row.sscSelectDate->setAutoDefault(false);
    row.sscSelectDate->setFixedWidth(32);
    row.sscQuery = new QPushButton(QStringLiteral("查詢(&Q)"), parent);
    row.sscQuery->setObjectName(QStringLiteral("sscQuery"));
    return row;
}

std::optional<QDate> dayOf(const QLineEdit& txtDate, const QDate& today)
{
    QString text;
    // On success the date is left in `text`, and the parse below relies on it being written as
    // yyyy/MM/dd.
    if (!modUI::funFormatDate(txtDate.text(), text, today)) {
        return std::nullopt;
    }
    return QDate::fromString(text, QStringLiteral("yyyy/MM/dd"));
}

} // namespace reportfields
