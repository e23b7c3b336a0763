// Our side of the old-file reader: the decoding of stored Jet values, their conversion into the new
// columns, and the report the reading child sends back (which a dying child may cut anywhere).
#include "FuzzSupport.h"

#include "core/QrlError.h"
#include "migration/JetConvert.h"
#include "migration/MdbImport.h"

#include <cmath>

namespace {

// The exact amount a currency text names, in units of 1/10000; false when it is not one.
bool parseMoney(const QString& text, qint64& out)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 2 || (parts.size() == 2 && (parts[1].isEmpty() || parts[1].size() > 4))) {
        return false;
    }
    bool ok = false;
    QString digits =
        parts[0] + (parts.size() == 2 ? parts[1].leftJustified(4, QLatin1Char('0')) : QStringLiteral("0000"));
    out = digits.toLongLong(&ok);
    return ok;
}

void values(FuzzInput& in)
{
    const qint64 scaled = in.value<int64_t>();
    qint64 back = 0;
    FUZZ_CHECK(parseMoney(jetconvert::moneyText(scaled), back) && back == scaled, "moneyText(%lld) = %s",
               static_cast<long long>(scaled), qPrintable(jetconvert::moneyText(scaled)));
    if (const auto whole = jetconvert::moneyToWhole(scaled)) {
        FUZZ_CHECK(*whole * 10000 == scaled, "moneyToWhole(%lld)", static_cast<long long>(scaled));
    }
    const double real = in.value<double>();
    if (const auto whole = jetconvert::realToWhole(real)) {
        FUZZ_CHECK(double(*whole) == real, "realToWhole(%.17g)", real);
    }
    if (const auto moment = jetconvert::oleDateToMoment(real)) {
        FUZZ_CHECK(moment->date.isValid() && moment->seconds >= 0 && moment->seconds < 86400, "oleDate %.17g",
                   real);
        moment->text(true);
        moment->shown();
    }
    const float single = in.value<float>();
    const double decimal = jetconvert::singleToDecimal(single);
    if (std::isfinite(single)) {
        FUZZ_CHECK(float(decimal) == single, "singleToDecimal(%.9g) = %.17g", double(single), decimal);
    }
}

void conversion(FuzzInput& in)
{
    mdbimport::TargetColumn column;
    column.name = QStringLiteral("c");
    column.kind = mdbimport::Kind(in.byte() % 8);
    column.required = in.byte() & 1;
    JetValue v;
    v.type = JetType(in.byte() % 11);
    const uint8_t flags = in.byte();
    v.isNull = flags & 1;
    v.intact = !(flags & 2);
    v.damaged = flags & 4;
    v.integer = in.value<int64_t>();
    v.real = in.value<double>();
    v.single = in.value<float>();
    bool ok = true;
    v.text = jetconvert::decodeText(in.field(), &ok);
    QVariant out;
    QString why;
    if (!mdbimport::ConvertValue(column, v, out, why)) {
        FUZZ_CHECK(!why.isEmpty(), "a refusal without a reason");
    }
}

void report(FuzzInput& in)
{
    try {
        const mdbimport::Result r = mdbimport::DecodeReport(in.rest());
        // A report that decodes is one the child could have sent: it encodes to the same bytes.
        const mdbimport::Result again = mdbimport::DecodeReport(mdbimport::EncodeReport(r));
        FUZZ_CHECK(mdbimport::ReportLines(again) == mdbimport::ReportLines(r) && again.problems == r.problems,
                   "report does not travel back");
    } catch (const QrlError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication();
    FuzzInput in(data, size);
    switch (in.byte() % 3) {
    case 0: {
        bool ok = true;
        const QByteArray raw = in.rest();
        const QString text = jetconvert::decodeText(raw, &ok);
        if (ok) {
            // An intact text is never longer than its stored bytes.
            FUZZ_CHECK(text.size() <= raw.size(), "%d chars from %d bytes", int(text.size()),
                       int(raw.size()));
        }
        break;
    }
    case 1:
        values(in);
        conversion(in);
        break;
    default:
        report(in);
        break;
    }
    return 0;
}
