/*
 * Turns a written workbook into plain lookup tables for tests by running the external unzip
 * program and parsing the XML it prints. The constructor does the reading; afterwards the object
 * answers from its maps and lists and no longer needs the file. Order matters there: the shared
 * strings come before the cells, because a cell may hold only an index into them. A cell's style
 * is likewise an index into the list built from the styles part, resolved when a test asks for it.
 * Part names are fixed, and cell content comes from the first worksheet part alone.
 */
#include "XlsxReader.h"

#include <QDomDocument>
#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// Runs unzip once for each part and holds the whole part in memory. A part that is absent from the
// archive ends in an exception, so an optional part has to be looked up before it is asked for.
QDomDocument part(const QString& path, const QString& name)
{
    QProcess unzip;
    // With -p the part's bytes go to standard output and nothing else does, so the output can be
    // parsed as it is and no temporary file is left behind.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, name});
    // The wait also returns false when unzip could not be started, so a machine without the
    // program gets this same error.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) {
        throw std::runtime_error(("cannot unzip " + name + " of " + path).toStdString());
    }
    QDomDocument doc;
    if (!doc.setContent(unzip.readAllStandardOutput())) {
        throw std::runtime_error(("not XML: " + name).toStdString());
    }
    return doc;
}

// Takes direct children only, in document order. The order counts, because fonts, fills, borders
// and cell formats refer to one another by position.
QList<QDomElement> children(const QDomElement& parent, const QString& tag)
{
    QList<QDomElement> out;
    for (QDomElement e = parent.firstChildElement(tag); !e.isNull(); e = e.nextSiblingElement(tag)) {
        out << e;
    }
    return out;
}

// Searches the whole document at any depth. Without a match it gives a null element, whose
// attributes and text read as empty, so callers need no check of their own.
QDomElement first(const QDomDocument& doc, const QString& tag)
{
    return doc.elementsByTagName(tag).item(0).toElement();
}

} // namespace

// Column letters are a base 26 without a zero, hence the c - 1 in both places. Column 28 gives B
// (27 % 26 = 1), then c = 27 / 26 = 1 gives A in front: "AB". Column 26 gives Z and stops, as 25 /
// 26 is 0. A column below 1 gives no letters.
QString XlsxReader::ref(int row, int col)
{
    QString letters;
    for (int c = col; c > 0; c = (c - 1) / 26) {
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    }
    return letters + QString::number(row);
}

XlsxReader::XlsxReader(const QString& path)
{
    const QDomDocument workbook = part(path, QStringLiteral("xl/workbook.xml"));
    for (const QDomElement& s :
         children(first(workbook, QStringLiteral("sheets")), QStringLiteral("sheet"))) {
        mSheetNames << s.attribute(QStringLiteral("name"));
    }

    // Position in this list is the index that cells of type "s" store.
    QStringList shared;
    {
        QProcess list;
        // The archive is listed first because a workbook without shared strings is valid, while
        // part() throws for a part it cannot extract.
        list.start(QStringLiteral("unzip"), {QStringLiteral("-l"), path});
        list.waitForFinished(30000);
        if (QString::fromUtf8(list.readAllStandardOutput())
                .contains(QStringLiteral("xl/sharedStrings.xml"))) {
            const QDomDocument sst = part(path, QStringLiteral("xl/sharedStrings.xml"));
            const QDomNodeList items = sst.elementsByTagName(QStringLiteral("si"));
            for (int i = 0; i < items.size(); ++i) {
                // text() joins the text of nested elements, so a string split into formatted runs
                // comes back whole. An empty item is added too, or later indexes would shift.
                shared << items.item(i).toElement().text();
            }
        }
    }

    const QDomDocument styles = part(path, QStringLiteral("xl/styles.xml"));
    const QList<QDomElement> fonts = children(first(styles, QStringLiteral("fonts")), QStringLiteral("font"));
    const QList<QDomElement> fills = children(first(styles, QStringLiteral("fills")), QStringLiteral("fill"));
    const QList<QDomElement> borders =
        children(first(styles, QStringLiteral("borders")), QStringLiteral("border"));
    // Restricted to the children of cellXfs, since the styles part can hold xf elements in other
    // lists that cells do not index.
    for (const QDomElement& xf : children(first(styles, QStringLiteral("cellXfs")), QStringLiteral("xf"))) {
        Style st;
        // A missing fontId reads as 0, the first font. An index beyond the list gives a null
        // element, which leaves the name empty and the size 0; fills and borders work the same
        // way.
        const QDomElement font = fonts.value(xf.attribute(QStringLiteral("fontId")).toInt());
        st.fontName = font.firstChildElement(QStringLiteral("name")).attribute(QStringLiteral("val"));
        st.fontSize =
            font.firstChildElement(QStringLiteral("sz")).attribute(QStringLiteral("val")).toDouble();
        st.bold = !font.firstChildElement(QStringLiteral("b")).isNull();
        const QDomElement pattern = fills.value(xf.attribute(QStringLiteral("fillId")).toInt())
                                        .firstChildElement(QStringLiteral("patternFill"));
        st.fillPattern = pattern.attribute(QStringLiteral("patternType"));
        st.fillColor = pattern.firstChildElement(QStringLiteral("fgColor")).attribute(QStringLiteral("rgb"));
        const QDomElement border = borders.value(xf.attribute(QStringLiteral("borderId")).toInt());
        st.left = border.firstChildElement(QStringLiteral("left")).attribute(QStringLiteral("style"));
        st.right = border.firstChildElement(QStringLiteral("right")).attribute(QStringLiteral("style"));
        st.top = border.firstChildElement(QStringLiteral("top")).attribute(QStringLiteral("style"));
        st.bottom = border.firstChildElement(QStringLiteral("bottom")).attribute(QStringLiteral("style"));
        st.horizontal =
            xf.firstChildElement(QStringLiteral("alignment")).attribute(QStringLiteral("horizontal"));
        mXfs << st;
    }

    const QDomDocument sheet = part(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QDomNodeList cells = sheet.elementsByTagName(QStringLiteral("c"));
    // The row is the run of digits that ends a reference: "AB12" gives 12.
    static const QRegularExpression rowOf(QStringLiteral("[0-9]+$"));
    for (int i = 0; i < cells.size(); ++i) {
        const QDomElement c = cells.item(i).toElement();
        const QString r = c.attribute(QStringLiteral("r"));
        // Recorded for blank cells too, which is why hasCell() asks this map. A cell without the
        // attribute gets style 0, the default format.
        mStyles.insert(r, c.attribute(QStringLiteral("s")).toInt());
        const QString type = c.attribute(QStringLiteral("t"));
        const QString v = c.firstChildElement(QStringLiteral("v")).text();
        // The type decides where the text is: "s" has an index into the shared strings,
        // "inlineStr" carries its own text, and anything else, such as a number, keeps the raw
        // content of v.
        if (type == QStringLiteral("s")) {
            mValues.insert(r, shared.value(v.toInt()));
        } else if (type == QStringLiteral("inlineStr")) {
            mValues.insert(r, c.firstChildElement(QStringLiteral("is")).text());
        } else {
            mValues.insert(r, v);
        }
        mLastRow = std::max(mLastRow, rowOf.match(r).captured(0).toInt());
    }
    const QDomNodeList cols = sheet.elementsByTagName(QStringLiteral("col"));
    for (int i = 0; i < cols.size(); ++i) {
        const QDomElement col = cols.item(i).toElement();
        // One col element covers a range: min 2 and max 4 store the same width for columns 2, 3
        // and 4.
        for (int c = col.attribute(QStringLiteral("min")).toInt();
             c <= col.attribute(QStringLiteral("max")).toInt(); ++c) {
            mColumnWidths.insert(c, col.attribute(QStringLiteral("width")).toDouble());
        }
    }
    const QDomNodeList merges = sheet.elementsByTagName(QStringLiteral("mergeCell"));
    for (int i = 0; i < merges.size(); ++i) {
        mMerges << merges.item(i).toElement().attribute(QStringLiteral("ref"));
    }
    const QDomElement setup = first(sheet, QStringLiteral("pageSetup"));
    // The fallbacks apply both when the attribute is missing and when the sheet has no pageSetup
    // at all.
    mOrientation = setup.attribute(QStringLiteral("orientation"), QStringLiteral("portrait"));
    mScale = setup.attribute(QStringLiteral("scale"), QStringLiteral("100")).toInt();
    mFooter = first(sheet, QStringLiteral("oddFooter")).text();
    mCentred = first(sheet, QStringLiteral("printOptions")).attribute(QStringLiteral("horizontalCentered")) ==
               QStringLiteral("1");
}

// A reference without a cell falls back to format 0, so the result does not tell an absent cell
// from an unformatted one; hasCell() does.
XlsxReader::Style XlsxReader::style(const QString& ref) const
{
    return mXfs.value(mStyles.value(ref, 0));
}
