/*
 * Draws a dialog's client image into a larger grey frame and, if the template's style has a
 * caption, paints a title bar with icon, text and close box above it.
 */
#include <framework/screenshot.h>

#include <QColor>
#include <QFont>
#include <QPainter>

namespace framework {

QImage WithCaptionBar(const QImage& client, const DialogTemplate& dialogTemplate, const QIcon& icon)
{
    constexpr int kBar = 22;
    constexpr int kBorder = 3;
    // A 200 by 100 client gives a 206 by 128 image; the 22 pixels for the bar are kept even when
    // no caption is drawn.
    QImage framed(client.width() + 2 * kBorder, client.height() + kBar + 2 * kBorder, QImage::Format_ARGB32);
    framed.fill(QColor(0xC0, 0xC0, 0xC0));
    QPainter painter(&framed);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    // A one-pixel outline covers one pixel more than the rectangle's width and height, hence the
    // -1.
    painter.drawRect(framed.rect().adjusted(0, 0, -1, -1));
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a mere
    // border must not count.
    if ((dialogTemplate.style & WS_CAPTION) == WS_CAPTION) {
        const QRect bar(kBorder, kBorder, client.width(), kBar - 2);
        painter.fillRect(bar, QColor(0x00, 0x00, 0x80));
        int textLeft = bar.left() + 4;
        if ((dialogTemplate.style & WS_SYSMENU) != 0 && !icon.isNull()) {
            painter.drawPixmap(bar.left() + 2, bar.top() + 2, icon.pixmap(16, 16));
            textLeft += 18;
        }
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(textLeft, bar.top(), bar.width() - 40, bar.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromStdString(dialogTemplate.caption));
        if ((dialogTemplate.style & WS_SYSMENU) != 0) {
            const QRect box(bar.right() - 17, bar.top() + 2, 16, 14);
            painter.fillRect(box, QColor(0xC0, 0xC0, 0xC0));
            painter.setPen(Qt::black);
            painter.drawLine(box.topLeft() + QPoint(4, 3), box.bottomRight() - QPoint(4, 3));
            painter.drawLine(box.topRight() + QPoint(-4, 3), box.bottomLeft() + QPoint(4, -3));
        }
    }
    painter.drawImage(kBorder, kBorder + kBar, client);
    return framed;
}

}  // namespace framework
