/*
 * Writes tickets as a PDF through a QSaveFile, so the target path gets its new content only when
 * end() leads to the commit in finished(). Leaving without end() drops the document and keeps any
 * earlier file at that path.
 */
#include "printing/PdfCanvas.h"

#include "core/DataFiles.h"
#include "core/QrlError.h"

#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSaveFile>

PdfCanvas::PdfCanvas(const QString& path, const QPageSize& page, const QString& title)
    : mPath(path), mFile(std::make_unique<QSaveFile>(path))
{
    // Printed tickets hold sales: readable by their owner (and the office's group) only.
    if (!mFile->open(QIODevice::WriteOnly) ||
        !mFile->setPermissions(datafiles::PermissionsIn(QFileInfo(path).absolutePath()))) {
        throw QrlError(75, QStringLiteral("無法寫入檔案 %1：%2").arg(path, mFile->errorString()),
                       QStringLiteral("modLabel"));
    }
    mWriter = std::make_unique<QPdfWriter>(mFile.get());
    mWriter->setResolution(1200);
    mWriter->setTitle(title);
    mWriter->setCreator(QStringLiteral("QRL"));
    // Without margins, the drawing area starts at the corner of the paper.
    mWriter->setPageLayout(
        QPageLayout(page, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    setDevice(mWriter.get());
}

PdfCanvas::~PdfCanvas()
{
    // Called here because discard() still reaches this class and the file and writer still exist.
    // After end() it does nothing.
    abort();
}

void PdfCanvas::finished()
{
    // The painter has ended by now, so the PDF is complete before it replaces the target.
    if (!mFile->commit()) {
        throw QrlError(75, QStringLiteral("無法寫入檔案 %1：%2").arg(mPath, mFile->errorString()),
                       QStringLiteral("modLabel"));
    }
}

void PdfCanvas::discard()
{
    if (mFile->isOpen()) {
        mFile->cancelWriting();
    }
}
