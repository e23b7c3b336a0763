#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <vector>

class Database;

// The designer's record source over the whole HeadLabelFormat table, in the table's natural order:
// the format list shows its LabelIDs, the header fields read and write the current row as text, and
// a new or changed row stays pending until it is written.
class HeadLabelModel : public QAbstractListModel
{
    Q_OBJECT

  public:
    explicit HeadLabelModel(Database& db, QObject* parent = nullptr);

    // Reads the table anew and makes the first row current; throws QrlError.
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int currentRow() const { return mCurrent; }
    // Makes a row current, dropping nothing: only while no row is pending.
    void setCurrentRow(int row);
    // The first row whose LabelID equals the text (letter case aside, as the key compares); -1 if none.
    int find(const QString& labelId) const;

    // The text of a column of the current row, or of the pending row; empty without a row.
    QString text(const QString& column) const;
    // Changes the pending row; ignored while nothing is pending.
    void setText(const QString& column, const QString& text);

    // Starts a new pending row with every field empty.
    void addNew();
    // Starts changing the current row; false when there is none.
    bool edit();
    bool isPending() const { return mPending; }
    bool isNew() const { return mNew; }
    // Drops the pending row and its changes.
    void cancelUpdate();

    // Writes the pending row (insert after addNew, update after edit) on the database; throws QrlError
    // and keeps the row pending. Numbers are stored as the numeric value of their text.
    void write();
    // After the write's transaction committed: the row is no longer pending; the table is read anew
    // with the written row current.
    void acceptWrite();

    // Deletes the current row; throws QrlError.
    void deleteCurrent();

    static int columnIndex(const QString& column);

  signals:
    // The current row, or the pending one, changed: the bound fields show it anew.
    void currentChanged();

  private:
    Database& mDb;
    std::vector<QStringList> mRows;
    int mCurrent = -1;
    bool mPending = false;
    bool mNew = false;
    QStringList mBuffer;
    QString mOriginalId;
};
