#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Reads back what a test needs of a written .xlsx: unzips its parts and parses their XML.
class XlsxReader
{
  public:
    struct Style
    {
        QString fontName;
        double fontSize = 0;
        bool bold = false;
        QString horizontal;
        QString fillPattern;
        QString fillColor;
        // Border styles: left, right, top, bottom ("" for none).
        QString left, right, top, bottom;
    };

    // Throws std::runtime_error when the file cannot be read as a workbook.
    explicit XlsxReader(const QString& path);

    QStringList sheetNames() const { return mSheetNames; }
    // The text of a cell ("A7"), shared strings resolved; empty for a blank or absent cell.
    QString value(const QString& ref) const { return mValues.value(ref); }
    bool hasCell(const QString& ref) const { return mStyles.contains(ref); }
    Style style(const QString& ref) const;
    QStringList merges() const { return mMerges; }
    QString orientation() const { return mOrientation; }
    int scale() const { return mScale; }
    QString footer() const { return mFooter; }
    bool centredHorizontally() const { return mCentred; }
    // The last row that holds a cell.
    int lastRow() const { return mLastRow; }
    // The width set for a column (counted from 1), in the sheet's character units; 0 when none is set.
    double columnWidth(int col) const { return mColumnWidths.value(col); }

    static QString ref(int row, int col);

  private:
    QMap<QString, QString> mValues;
    QMap<QString, int> mStyles;
    QList<Style> mXfs;
    QStringList mSheetNames;
    QStringList mMerges;
    QString mOrientation;
    int mScale = 100;
    QString mFooter;
    bool mCentred = false;
    int mLastRow = 0;
    QMap<int, double> mColumnWidths;
};
