#pragma once

#include "printing/PagedCanvas.h"

#include <QPageSize>
#include <QString>

#include <memory>

class QPdfWriter;
class QSaveFile;

// Tickets into a PDF file whose pages have the format's paper size and no margins. The file appears
// complete or not at all; a run that draws nothing writes no file.
class PdfCanvas : public PagedCanvas
{
  public:
    // Throws QrlError when the file cannot be written.
    PdfCanvas(const QString& path, const QPageSize& page, const QString& title);
    ~PdfCanvas() override;

    const QString& path() const { return mPath; }

  protected:
    void finished() override;
    void discard() override;

  private:
    QString mPath;
    std::unique_ptr<QSaveFile> mFile;
    std::unique_ptr<QPdfWriter> mWriter;
};
