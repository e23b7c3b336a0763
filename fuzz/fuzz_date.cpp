// The keyed-date reader: whatever is typed, a text taken for a date is a real day, written in the one
// form that reads back as itself.
#include "FuzzSupport.h"

#include "ui/modUI.h"

#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication();
    FuzzInput in(data, size);
    // Today anywhere from 1912 to 2099: the Republic's years are read against it.
    const QDate today = QDate(1912, 1, 1).addDays(in.value<uint16_t>() % (188 * 365));
    const QString text = QString::fromUtf8(in.rest());

    QDate date;
    if (modUI::ReadsAsDate(text, date)) {
        FUZZ_CHECK(date.isValid(), "ReadsAsDate(%s) gave an invalid day", qPrintable(text));
    }
    QString out;
    if (modUI::funFormatDate(text, out, today)) {
        const QDate day = QDate::fromString(out, QStringLiteral("yyyy/MM/dd"));
        FUZZ_CHECK(day.isValid(), "funFormatDate(%s) = %s", qPrintable(text), qPrintable(out));
        QString again;
        FUZZ_CHECK(modUI::funFormatDate(out, again, today) && again == out, "%s -> %s -> %s",
                   qPrintable(text), qPrintable(out), qPrintable(again));
    }
    modUI::funLeadingNumber(text);
    return 0;
}
