/*
 * Turns a dialog template into a picture by running it as a modal dialog that grabs its own widget
 * and closes itself, then adding the caption bar to the result.
 */
#include "render.h"

#include <framework/framework.h>
#include <framework/screenshot.h>

#include <QTimer>
#include <QWidget>

namespace {

// Shows the template as the dialog framework builds it, then takes its picture.
class CShotDialog : public CDialog {
public:
    explicit CShotDialog(UINT id) : CDialog(id) {}

    QImage m_image;
    QIcon m_icon;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        HICON icon = LoadIconResource(128);
        SetIcon(icon, TRUE);
        SetIcon(icon, FALSE);
        // Runs from the event loop, after OnInitDialog() has returned, so the picture shows the
        // initialised dialog.
        QTimer::singleShot(0, GetWidget(), [this] {
            m_image = GetWidget()->grab().toImage();
            m_icon = GetWidget()->windowIcon();
            EndDialog(IDOK);
        });
        return TRUE;
    }
};

}  // namespace

std::optional<QImage> RenderDialog(UINT id)
{
    const DialogTemplate* dialogTemplate = FindDialogTemplate(id);
    if (dialogTemplate == nullptr) {
        return std::nullopt;
    }
    CShotDialog dialog(id);
    // The image is filled only by the timer, so any other end yields nothing.
    if (dialog.DoModal() != IDOK || dialog.m_image.isNull()) {
        return std::nullopt;
    }
    return framework::WithCaptionBar(dialog.m_image, *dialogTemplate, dialog.m_icon);
}
