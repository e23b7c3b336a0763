#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The error report: a recoverable fault, its details, and the choice of ignore, retry or leave.
class frmModErr : public QDialog
{
    Q_OBJECT

public:
    explicit frmModErr(const QString& reportText, QWidget* parent = nullptr);

    // 5 ignore, 4 retry, 3 leave (also when closed by the title bar).
    qint16 ErrReturn() const { return mErrReturn; }
    bool bolShowDetails() const { return mShowDetails; }
    void subShowDetails(bool show);

    QPushButton* cmdInformation = nullptr;
    QPushButton* cmdCopyInformation = nullptr;
    QPushButton* cmdIgnore = nullptr;
    QPushButton* cmdRetry = nullptr;
    QPushButton* cmdExit = nullptr;
    QPlainTextEdit* txtErr = nullptr;

private:
    void choose(qint16 value);

    QString mReportText;
    qint16 mErrReturn = 3;
    bool mShowDetails = false;
};
