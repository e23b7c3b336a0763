#include "app/GuiInteraction.h"

#include <QApplication>
#include <QProgressDialog>

#include "app/frmModErr.h"
#include "core/Log.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDialog>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTreeView>
#include <QUrl>

#include <limits>

namespace {

QMessageBox::StandardButton toStandard(MsgResult r)
{
    switch (r) {
    case MsgResult::Ok:
        return QMessageBox::Ok;
    case MsgResult::Cancel:
        return QMessageBox::Cancel;
    case MsgResult::Abort:
        return QMessageBox::Abort;
    case MsgResult::Retry:
        return QMessageBox::Retry;
    case MsgResult::Ignore:
        return QMessageBox::Ignore;
    case MsgResult::Yes:
        return QMessageBox::Yes;
    case MsgResult::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

MsgResult fromStandard(int b, MsgButtons buttons)
{
    switch (b) {
    case QMessageBox::Ok:
        return MsgResult::Ok;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    case QMessageBox::Retry:
        return MsgResult::Retry;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    default:
        // Escape or the close box: the box's way of saying no.
        return buttons == MsgButtons::YesNo ? MsgResult::No
               : buttons == MsgButtons::Ok  ? MsgResult::Ok
                                            : MsgResult::Cancel;
    }
}

// The box's label wraps only where a line may break: a long run without one (a pasted string of
// digits) gets invisible break opportunities, so the box stays as wide as the screen allows.
QString wrappableText(const QString& text)
{
    constexpr int longestRun = 40;
    QString out;
    out.reserve(text.size() + text.size() / longestRun);
    int run = 0;
    for (const QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > longestRun) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

// Qt's own dialogs speak the program's Chinese; a desktop's native ones follow the desktop's language.
constexpr QFileDialog::Option kOwnDialog = QFileDialog::DontUseNativeDialog;

} // namespace

namespace {

// The window a box without its own is shown over: the active one, or, between two boxes when none is
// active, the program's main window, so the box never opens in the middle of a wider screen.
QWidget* ownerOf(QWidget* parent)
{
    if (parent) {
        return parent;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

MsgResult GuiInteraction::message(const MessageRequest& r)
{
    // What the user was refused or warned of stays in the log for whoever supports the office.
    if (r.icon == MsgIcon::Warning || r.icon == MsgIcon::Critical) {
        qCWarning(lcError).noquote() << "told:" << r.title + QStringLiteral(": ") + qrllog::OneLine(r.text);
    }
    QMessageBox box(ownerOf(r.parent));
    box.setWindowTitle(r.title);
    box.setText(wrappableText(QString(r.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    switch (r.icon) {
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::None:
        break;
    }
    QMessageBox::StandardButtons buttons;
    switch (r.buttons) {
    case MsgButtons::Ok:
        buttons = QMessageBox::Ok;
        break;
    case MsgButtons::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case MsgButtons::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case MsgButtons::RetryCancel:
        buttons = QMessageBox::Retry | QMessageBox::Cancel;
        break;
    }
    box.setStandardButtons(buttons);
    if (r.defaultButton) {
        box.setDefaultButton(toStandard(*r.defaultButton));
    }
    return fromStandard(box.exec(), r.buttons);
}

int GuiInteraction::errorReport(const QString& reportText)
{
    frmModErr dlg(reportText, QApplication::activeWindow());
    dlg.exec();
    return dlg.ErrReturn();
}

int GuiInteraction::execDialog(QDialog& dialog, const QString&)
{
    return dialog.exec();
}

namespace {

// The kind and date columns of Qt's own file dialog in the program's Chinese and its day form: the
// file model names a folder and writes its moments in the desktop's language.
class FileColumns final : public QIdentityProxyModel
{
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    static constexpr int KindColumn = 2;
    static constexpr int DateColumn = 3;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files && index.isValid()) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == KindColumn && files->isDir(source)) {
                return QStringLiteral("資料夾");
            }
            if (index.column() == DateColumn) {
                return files->lastModified(source).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt's own file dialog with the columns above, each as wide as its longest text.
QString runFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                      QFileDialog::AcceptMode accept, QFileDialog::FileMode mode,
                      QFileDialog::Options options = {})
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setOptions(options | kOwnDialog);
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    dialog.setProxyModel(new FileColumns(&dialog));
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column <= FileColumns::DateColumn; ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles().value(0);
}

} // namespace

QString GuiInteraction::openFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    return runFileDialog(parent, caption, dir, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString GuiInteraction::saveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     const QString& filter)
{
    return runFileDialog(parent, caption, dir, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString GuiInteraction::existingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return runFileDialog(parent, caption, dir, QString(), QFileDialog::AcceptOpen, QFileDialog::Directory,
                         QFileDialog::ShowDirsOnly);
}

std::optional<QFont> GuiInteraction::pickFont(QWidget* parent, const QFont& initial, int minPointSize,
                                              int maxPointSize)
{
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, initial, parent, QString(), QFontDialog::DontUseNativeDialog);
    if (!ok) {
        return std::nullopt;
    }
    // The dialog offers every size; a size outside the range is handed back as chosen, for the caller
    // to refuse with a word rather than store another size silently.
    Q_UNUSED(minPointSize);
    Q_UNUSED(maxPointSize);
    return font;
}

std::optional<QString> GuiInteraction::printSetup(QWidget* parent, const QString& printerName)
{
    QPrinter printer;
    if (!printerName.isEmpty()) {
        printer.setPrinterName(printerName);
    }
    QPrintDialog dlg(&printer, parent);
    dlg.setOptions(QAbstractPrintDialog::PrintDialogOptions());
    // The dialog only chooses the printer: its button says so rather than 列印.
    if (auto* buttons = dlg.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
            ok->setText(QStringLiteral("確定"));
        }
    }
    if (dlg.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return printer.printerName();
}

bool GuiInteraction::openUrl(const QString& localFile)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(localFile));
}

namespace {

// The dialog opens once the task has run for a second, and only while no other dialog is up: an error
// report asked in the middle of the task keeps the keys and the mouse. Qt's own timing would open it
// from a timer, over whatever is shown then.
class DialogProgress final : public Progress
{
  public:
    DialogProgress(const QString& title, const QString& text)
        : mDialog(text, QStringLiteral("取消"), 0, 1000, QApplication::activeWindow())
    {
        mDialog.setWindowTitle(title);
        mDialog.setWindowModality(Qt::ApplicationModal);
        mDialog.setMinimumDuration(std::numeric_limits<int>::max());
        mDialog.setAutoClose(false);
        mDialog.setAutoReset(false);
        mDialog.reset();
        mDialog.hide();
        mRunning.start();
    }

    bool update(qint64 done, qint64 total) override
    {
        if (!mDialog.isVisible() && mRunning.elapsed() >= kShowAfterMs && !otherDialogUp()) {
            mDialog.show();
        }
        if (mDialog.isVisible()) {
            mDialog.setValue(total > 0 ? int(done * 1000 / total) : 0);
        }
        QCoreApplication::processEvents();
        return !mDialog.wasCanceled();
    }

  private:
    static constexpr qint64 kShowAfterMs = 1000;

    bool otherDialogUp() const
    {
        const QWidget* modal = QApplication::activeModalWidget();
        return (modal && modal != &mDialog) || QApplication::activePopupWidget();
    }

    QProgressDialog mDialog;
    QElapsedTimer mRunning;
};

} // namespace

std::unique_ptr<Progress> GuiInteraction::progress(const QString& title, const QString& text)
{
    return std::make_unique<DialogProgress>(title, text);
}
