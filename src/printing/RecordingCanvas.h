#pragma once

#include "printing/LabelCanvas.h"

#include <QList>
#include <QPageSize>
#include <QString>

#include <functional>

// What a canvas was asked to draw, for tests and for measuring the engine without paper.
struct Recording
{
    struct Text
    {
        int page = 1;
        double x = 0;
        double y = 0;
        QString text;
        QString family;
        double pointSize = 0;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strikeOut = false;
    };

    // The filled rectangles of a printed code, one entry per code.
    struct Code
    {
        int page = 1;
        QList<QRectF> rects;
    };

    QString printer;
    QString documentName;
    QPageSize pageSize;
    QList<Text> texts;
    QList<Code> codes;
    // Pages started, the first one included; 0 while nothing was drawn.
    int pages = 0;
    int newPageCalls = 0;
    bool ended = false;
    bool aborted = false;
};

class RecordingCanvas : public LabelCanvas
{
  public:
    using WidthFn = std::function<double(const QString&, const QFont&)>;

    // Measures texts as a 1200 dpi page would unless given a width function.
    explicit RecordingCanvas(Recording& out, WidthFn width = {});

    double textWidth(const QString& text, const QFont& font) override;
    void drawText(double x, double y, const QString& text, const QFont& font) override;
    void fillRects(const QList<QRectF>& rects) override;
    void newPage() override;
    void end() override;
    void abort() override;

    // The engine's own measure on paper: the width of a text in millimetres at 1200 dpi.
    static double measure(const QString& text, const QFont& font);

  private:
    Recording& mOut;
    WidthFn mWidth;
};
