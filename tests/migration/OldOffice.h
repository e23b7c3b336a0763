#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// An old office's qrl.mdb described as tables of rows, each row with what the new database must
// hold for it, and written as a Jet 4 file by the shared fixture generator.
struct OldColumn
{
    QString name;
    QString type;
    int chars = 0;
};

struct OldTable
{
    QString name;
    QList<OldColumn> columns;
    QList<QJsonArray> rows;
    // Per row, the new table's values in its column order; empty for a row that must not arrive.
    QList<QVariantList> expected;

    void add(const QJsonArray& row, const QVariantList& stored)
    {
        rows << row;
        expected << stored;
    }
};

struct OldOffice
{
    QList<OldTable> tables;

    OldTable* table(const QString& name);
    void removeTable(const QString& name);
};

// The reference tables, three ticket formats and `sales` sales (refunded ones, class 2, return
// journeys, a seat sold again after its refund, a moment at 23:59:59) with two extra old columns.
OldOffice makeOffice(int sales);

// The folder of the generator and the sample files; empty when it cannot be found.
QString mdbSamplesFolder();

// Writes the office as OUT with mkjet4.py; an empty text on success, else what went wrong.
QString writeJet4(const OldOffice& office, const QString& out, const QString& encodeKey = QString());
