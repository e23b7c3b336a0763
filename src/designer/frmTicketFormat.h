#pragma once

#include "designer/FormatStore.h"

#include <QPersistentModelIndex>
#include <QWidget>

#include <map>

class AppContext;
class HeadLabelModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTableWidget;

// The ticket format designer: the format list, the header fields, the item grid with its cell editors,
// the preview of real tickets, and the XML exchange of formats.
class frmTicketFormat : public QWidget
{
    Q_OBJECT

  public:
    explicit frmTicketFormat(AppContext& ctx, QWidget* parent = nullptr);
    ~frmTicketFormat() override;

    bool isAdding() const { return mAdding; }
    bool isEditing() const { return mEditing; }
    const QString& currentLabelID() const { return mLabelID; }
    const QString& dataTableName() const { return mDataTable; }

    // The grid's data rows as text (element 0 is grid row 1).
    FormatStore::ItemRows gridRows() const;

    // The header fields, by column name of HeadLabelFormat.
    QLineEdit* field(const QString& column) const;

    QLineEdit* txtDataTableCaption = nullptr;
    QLineEdit* txtBuffText = nullptr;
    QLineEdit* txtBuffSingle = nullptr;
    QLineEdit* txtBuffNum = nullptr;
    QListView* DataList1 = nullptr;
    QTableWidget* flxData = nullptr;
    QLabel* picPreview = nullptr;
    QPushButton* cmdAddNew = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdQuit = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdExport = nullptr;
    // Prints the format shown on the sample ticket, to try it on the paper without a sale.
    QPushButton* cmdSample = nullptr;
    // Prints the format's calibration page: rulers and a cross in every cell, to measure the printer.
    QPushButton* cmdCalibration = nullptr;

    void cmdAddNewClick();
    void cmdEditClick();
    void cmdCancelClick();
    void cmdDeleteClick();
    void cmdSaveClick();
    void cmdExportClick();
    void cmdSampleClick();
    void cmdCalibrationClick();
    void cmdImportClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void subSetEditMode(bool editing);
    bool funCheckForm();
    void subInitGrid();
    void LoadDetail(const QString& labelId);
    void PrintPreview(const QString& labelId);
    // While a stored format is edited, the preview draws the grid as it stands (written in a
    // transaction that is rolled back), so a changed size or position shows before the save.
    void previewGrid();
    void subShowBuffer(const QString& text, int caret, int selectionLength);
    void FlexGridKeyReturn();
    void pickField();
    void pickFont();
    // Enter writes the text and moves right; Escape drops it; leaving (another cell, a row added or
    // removed, the focus gone elsewhere) writes what was typed without moving, and leaves the cell
    // alone when nothing was typed. The text always goes to the item the editor was opened for, and
    // nowhere when that item was removed.
    enum class EditorClose { Enter, Escape, Leave };
    void closeEditor(QLineEdit* editor, EditorClose how);
    // Double-click on a cell: what Enter does, with the cell's text in the editor to change.
    void cellDoubleClicked(int row, int column);
    void leaveEditor();
    bool gridKey(QKeyEvent* key);
    bool windowKey(QKeyEvent* key);
    void printerSetup();
    void showFields();
    void fieldEdited(const QString& column, const QString& text);
    void listPicked(int row);
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
    void focusGrid();
    QLineEdit* openEditor() const;

    AppContext& mCtx;
    HeadLabelModel* mModel = nullptr;
    std::map<QString, QLineEdit*> mFields;
    QString mLabelID;
    QString mDataTable;
    bool mAdding = false;
    bool mEditing = false;
    bool mShowingFields = false;
    // Set while the window itself changes the list, so that only the user's picks load a format.
    bool mQuietList = false;
    // The cell the open editor serves; it follows its item when rows move.
    QPersistentModelIndex mEditCell;
    bool mClosingEditor = false;
    bool mEditorTyped = false; // opened by a typed key
};
