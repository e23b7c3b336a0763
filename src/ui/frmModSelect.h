#pragma once

#include <QDialog>
#include <QStringList>
#include <QVariantList>

#include <optional>

class AppContext;
class QPushButton;
class QTreeWidget;

// The list picker: runs a query (or takes the rows its caller adds), shows one column per query
// column, sorts by a heading click and hands back the first and second column of the chosen rows.
//
//     frmModSelect dlg(ctx, this);
//     dlg.setWindowTitle(QStringLiteral("選擇欲出發的車站"));
//     dlg.setSelectCommandText(sql, {boundValue});
//     if (dlg.showModal() > 0) { use(dlg.SelectedValue().at(0)); }
//
// or in one call: `if (auto c = frmModSelect::choose(ctx, this, caption, sql, params)) use(c->value);`
class frmModSelect : public QDialog
{
    Q_OBJECT

public:
    struct Choice
    {
        QString value;
        QString name;
    };

    explicit frmModSelect(AppContext& ctx, QWidget* parent = nullptr);

    // The query that fills the list, with the values bound to its placeholders.
    const QString& SelectCommandText() const { return mSelectCommandText; }
    const QVariantList& SelectParameters() const { return mSelectParameters; }
    void setSelectCommandText(const QString& selectCommandText, const QVariantList& params = {});

    qint16 SelectedCount() const { return qint16(mSelectedValue.size()); }
    const QStringList& SelectedValue() const { return mSelectedValue; }
    const QStringList& SelectedName() const { return mSelectedName; }

    bool MultiSelect() const;
    void setMultiSelect(bool multiSelect);

    // Kept for callers that set it; the list is shown in query order either way.
    qint16 SelectOrderIndex() const { return mSelectOrderIndex; }
    void setSelectOrderIndex(qint16 index) { mSelectOrderIndex = index; }

    // Fills the list from the query now (the dialog does it itself when shown with a query).
    void subRefresh();

    // For a caller that fills the list itself: the headings, then one row at a time.
    void subSetColumns(const QStringList& names);
    void addRow(const QStringList& values);

    // Shows the dialog modally through the interaction, filling it first when a query is set;
    // returns SelectedCount (0 when cancelled or closed).
    int showModal();

    // The whole calling pattern: the first chosen row, nothing when cancelled or the list was empty.
    static std::optional<Choice> choose(AppContext& ctx, QWidget* parent, const QString& caption,
                                        const QString& selectCommandText, const QVariantList& params = {});

    QTreeWidget* lstvMain() const { return mList; }
    QPushButton* cmdOK() const { return mOK; }
    QPushButton* cmdCancel() const { return mCancel; }

    // The column the list is sorted by (-1 before any heading click) and its direction.
    int sortColumn() const { return mSortColumn; }
    Qt::SortOrder sortOrder() const { return mSortOrder; }

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void lstvMainColumnClick(int column);
    void clearSelection();

    AppContext& mCtx;
    QString mSelectCommandText;
    QVariantList mSelectParameters;
    QStringList mSelectedValue;
    QStringList mSelectedName;
    qint16 mSelectOrderIndex = 0;
    int mSortColumn = -1;
    Qt::SortOrder mSortOrder = Qt::AscendingOrder;
    QTreeWidget* mList = nullptr;
    QPushButton* mOK = nullptr;
    QPushButton* mCancel = nullptr;
};
