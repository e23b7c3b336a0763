// The format exchange reader: any file within the size limit is refused or read, and the rows of a read
// one convert (or are refused) column by column as the import converts them.
#include "FuzzSupport.h"

#include "core/QrlError.h"
#include "designer/FormatTables.h"
#include "designer/modXML.h"

#include <QDomDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzApplication();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QDomDocument doc;
    if (const auto failure = modXML::LoadDocument(bytes, doc)) {
        FUZZ_CHECK(!failure->reason.isEmpty(), "a refusal without a reason");
        FUZZ_CHECK(failure->sourceText.size() <= 200, "source text of %d chars",
                   int(failure->sourceText.size()));
        return 0;
    }
    const QDomNodeList roots = doc.elementsByTagName(QStringLiteral("dataroot"));
    if (roots.isEmpty()) {
        return 0;
    }
    const QDomElement root = roots.item(0).toElement();
    for (const auto* columns : {&FormatTables::HeadColumns(), &FormatTables::DetailColumns()}) {
        for (QDomNode row = root.firstChild(); !row.isNull(); row = row.nextSibling()) {
            for (QDomNode field = row.firstChild(); !field.isNull(); field = field.nextSibling()) {
                for (const FormatTables::ColumnDef& c : *columns) {
                    if (field.nodeName().compare(c.name, Qt::CaseInsensitive) != 0) {
                        continue;
                    }
                    try {
                        const QVariant v = FormatTables::FromText(c.kind, field.toElement().text());
                        // What was taken in is exported as a text that reads back as the same value.
                        const QString text = FormatTables::ToText(c.kind, v);
                        FUZZ_CHECK(FormatTables::FromText(c.kind, text) == v, "%s: %s", qPrintable(c.name),
                                   qPrintable(text));
                    } catch (const QrlError&) {
                    }
                }
            }
        }
    }
    return 0;
}
