// The seam through which tests watch modal dialogs and message boxes open.
#pragma once

#include <framework/types.h>

#include <string>

class CDialog;
class QMessageBox;

namespace framework::detail {

class ModalObserver {
public:
    virtual ~ModalObserver() = default;
    // Called right before the box's loop starts; the box is shown.
    virtual void MessageBoxOpening(QMessageBox& box, const std::string& text, const std::string& caption,
                                   UINT type) = 0;
    // Called right before the dialog's loop starts; the dialog is shown.
    virtual void DialogOpening(CDialog& dialog) = 0;
};

void SetModalObserver(ModalObserver* observer);
ModalObserver* CurrentModalObserver();

// The dialogs whose modal loops run, innermost last.
void PushModalDialog(CDialog* dialog);
void PopModalDialog(CDialog* dialog);
CDialog* InnermostModalDialog();

}  // namespace framework::detail
