#pragma once

#include <QWidget>

class AppContext;
class QLabel;
class QLineEdit;
class QPushButton;

// Where the database is, its versions, and the three settings of this machine. Save writes the
// settings store only: the running program keeps what it read at start-up until it is started again.
class frmSetting : public QWidget
{
    Q_OBJECT

  public:
    explicit frmSetting(AppContext& ctx, QWidget* parent = nullptr);

    void sscSelectSIDClick();
    void sscSelectTicketFormatClick();
    void sscSelectBackupPathClick();
    void sscSaveClick();

    QLabel* SSPanel1 = nullptr;
    QLineEdit* txtDatabaseName = nullptr;
    QLabel* SSPanel3 = nullptr;
    QLabel* sspDBAPVer = nullptr;
    QLabel* SSPanel4 = nullptr;
    QLabel* sspDBVer = nullptr;
    QLabel* SSPanel5 = nullptr;
    QLineEdit* txtBackupPath = nullptr;
    QPushButton* sscSelectBackupPath = nullptr;
    QLabel* SSPanel6 = nullptr;
    QLineEdit* txtStationID = nullptr;
    QLabel* sspStationName = nullptr;
    QPushButton* sscSelectSID = nullptr;
    QLabel* SSPanel2 = nullptr;
    QLineEdit* txtTicketFormatID = nullptr;
    QLabel* sspTicketFormatName = nullptr;
    QPushButton* sscSelectTicketFormat = nullptr;
    QPushButton* sscSave = nullptr;
    QPushButton* sscExit = nullptr;

  private:
    void txtStationIDChanged();
    void txtTicketFormatIDChanged();

    AppContext& mCtx;
};
