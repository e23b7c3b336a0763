#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>

#include <array>

class Database;

// The seat control table as an editable grid. Edits gather in the row being worked on and are
// written back when the row is left (submitRow); a refused write puts the row back as stored.
// The model asks no question itself: refusals are handed out through editRefused.
class SeatTableModel : public QAbstractTableModel
{
    Q_OBJECT

  public:
    enum Column { CarriageNo, SeatNo, StationID, SeatColumn, SeatRow, Assignable, ColumnCount };

    explicit SeatTableModel(Database& db, QObject* parent = nullptr);

    // Reads the table's current rows; drops edits not yet written. Throws QrlError when the read fails.
    void refresh();

    // Writes a changed row back with bound values. True when there was nothing to write or the write
    // took; false (with the reason) when it was refused, the row then showing its stored values again.
    bool submitRow(int row, QString* reason = nullptr);
    bool isRowChanged(int row) const;
    // The first row with unwritten edits, or -1.
    int changedRow() const;
    // Every row with unwritten edits, in grid order.
    QList<int> changedRows() const;

    // Why a cell may not take a value (empty when it may); `stored` gets the value as the table keeps it.
    QString checkCell(int column, const QVariant& value, QVariant* stored = nullptr) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    static QString columnName(int column);
    static QString refusalTitle();

  signals:
    void editRefused(const QString& message);

  private:
    using Values = std::array<QVariant, ColumnCount>;
    struct Row
    {
        Values stored;
        Values shown;
    };

    QString checkRow(const Row& row) const;
    void restoreRow(int row);

    Database& mDb;
    QList<Row> mRows;
};
