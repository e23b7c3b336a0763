// The display-pattern formatter: any pattern with any value formats without undefined behaviour.
#include "FuzzSupport.h"

#include "printing/VarFormat.h"

#include <QDate>
#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication();
    FuzzInput in(data, size);
    const uint8_t kind = in.byte();
    QVariant value;
    switch (kind % 8) {
    case 0:
        value = in.value<double>();
        break;
    case 1:
        value = qlonglong(in.value<int64_t>());
        break;
    case 2:
        value = int(in.value<int32_t>());
        break;
    case 3:
        value = QDate::fromJulianDay(in.value<int32_t>());
        break;
    case 4:
        value = QDateTime::fromMSecsSinceEpoch(in.value<int64_t>() % (400LL * 365 * 86400 * 1000));
        break;
    case 5:
        value = bool(in.byte() & 1);
        break;
    case 6:
        value = QVariant();
        break;
    default:
        // A text, as the print engine's look-ups yield: it may read as a number or a date.
        value = QString::fromUtf8(in.field());
        break;
    }
    const QString pattern = QString::fromUtf8(in.rest());
    const QString text = VarFormat(value, pattern);
    // A pattern repeats no part of itself: the text stays within a bound of its inputs.
    FUZZ_CHECK(text.size() <= 4096 + 64 * (pattern.size() + value.toString().size()), "%d chars",
               int(text.size()));
    return 0;
}
