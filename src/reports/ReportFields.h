#pragma once

#include <QDate>
#include <QString>

#include <optional>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The pieces the report windows build alike: captions and figures on panels, and the day asked for.
namespace reportfields {

// A caption on a raised panel.
QLabel* captionPanel(const QString& caption, int minimumWidth, QWidget* parent);
// A figure on a sunken panel, right-aligned.
QLabel* valuePanel(const char* name, int minimumWidth, QWidget* parent);

// The date field, its calendar button and the query button that head a report window.
struct DateQuery
{
    QLineEdit* txtDate = nullptr;
    QPushButton* sscSelectDate = nullptr;
    QPushButton* sscQuery = nullptr;
};
DateQuery dateQuery(AppContext& ctx, QWidget* parent);

// The day the date field holds, in any form the field takes; none when it holds no date.
std::optional<QDate> dayOf(const QLineEdit& txtDate, const QDate& today);

} // namespace reportfields
