// A group box as dialog templates mean it: the frame's top line runs through
// the middle of the caption, which sits on it near the left end, so the
// frame stays inside the template's rectangle instead of starting below a
// caption row of its own (as QGroupBox draws it).
#pragma once

#include <QPainter>
#include <QString>
#include <QWidget>

namespace framework::detail {

class GroupBox final : public QWidget {
public:
    GroupBox(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(caption);
    }

    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption)
    {
        m_caption = caption;
        setAccessibleName(caption);
        update();
    }

    // Where the frame's top line lies: half the caption's height down.
    int FrameTop() const { return fontMetrics().height() / 2; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect frame = rect().adjusted(0, FrameTop(), -2, -2);
        // An etched line: shadow, then light one pixel right and down.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.translated(1, 1));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(frame);
        if (m_caption.isEmpty()) {
            return;
        }
        const QString text = QString(m_caption).remove(QLatin1Char('&'));
        const QFontMetrics metrics = fontMetrics();
        const QRect textRect(kCaptionIndent, 0, metrics.horizontalAdvance(text) + 2 * kCaptionPadding,
                             metrics.height());
        painter.fillRect(textRect, palette().color(QPalette::Window));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(textRect, Qt::AlignCenter, text);
    }

private:
    static constexpr int kCaptionIndent = 6;
    static constexpr int kCaptionPadding = 2;

    QString m_caption;
};

}  // namespace framework::detail
