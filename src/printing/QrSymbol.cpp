#include "printing/QrSymbol.h"

#include "core/QrlError.h"

#include <qrencode.h>

#include <memory>

QList<QRectF> QrModules(const QString& text, double x, double y, double size)
{
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(bytes.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code || code->width <= 0) {
        throw QrlError(5, QStringLiteral("無法產生 QR 碼：%1").arg(text), QStringLiteral("QrSymbol"));
    }
    const int n = code->width;
    // The square holds the quiet zone the standard asks for, so an item placed against it leaves the
    // scanner its white margin.
    const double m = size / (n + 2 * kQrQuietModules);
    x += kQrQuietModules * m;
    y += kQrQuietModules * m;
    QList<QRectF> rects;
    for (int r = 0; r < n; ++r) {
        int c = 0;
        while (c < n) {
            if (!(code->data[r * n + c] & 1)) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < n && (code->data[r * n + c] & 1)) {
                ++c;
            }
            rects.append(QRectF(x + start * m, y + r * m, (c - start) * m, m));
        }
    }
    return rects;
}
