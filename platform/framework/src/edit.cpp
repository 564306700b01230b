/*
 * Text limit and selection of edit controls, shared by CEdit and the dialog data exchange. The
 * limit lives in the EditValidator on the QLineEdit; on a window without one, setting it does
 * nothing.
 */
#include <framework/controls.h>

#include "control_ops.h"
#include "edit_validator.h"

#include <QLineEdit>

namespace {

framework::detail::EditValidator* ValidatorOf(const CWnd& wnd)
{
    auto* edit = qobject_cast<QLineEdit*>(wnd.GetWidget());
    if (edit == nullptr) {
        return nullptr;
    }
    // QLineEdit hands out its validator as const, but SetLimit has to change it.
    return const_cast<framework::detail::EditValidator*>(
        dynamic_cast<const framework::detail::EditValidator*>(edit->validator()));
}

}  // namespace

namespace framework::detail {

void SetEditLimit(const CWnd& wnd, UINT maxChars)
{
    if (auto* validator = ValidatorOf(wnd)) {
        // Compared as unsigned before the cast, so a huge value becomes 32767 rather than a
        // negative int. Zero passes through, and SetLimit turns it into the default.
        validator->SetLimit(maxChars > static_cast<UINT>(framework::detail::EditValidator::kDefaultLimit)
                                ? framework::detail::EditValidator::kDefaultLimit
                                : static_cast<int>(maxChars));
    }
}

void SelectEdit(const CWnd& wnd, int start, int end)
{
    if (auto* edit = qobject_cast<QLineEdit*>(wnd.GetWidget())) {
        if (start == 0 && end == -1) {
            edit->selectAll();
        } else if (start < 0) {
            edit->deselect();
        } else {
            // The end is exclusive: 2 and 5 select the three characters from position 2.
            edit->setSelection(start, end - start);
        }
    }
}

}  // namespace framework::detail

void CEdit::SetLimitText(UINT maxChars) { framework::detail::SetEditLimit(*this, maxChars); }

UINT CEdit::GetLimitText() const
{
    const auto* validator = ValidatorOf(*this);
    // Zero means there is no validator, since a stored limit is always positive.
    return validator != nullptr ? static_cast<UINT>(validator->Limit()) : 0;
}

void CEdit::SetSel(int start, int end) { framework::detail::SelectEdit(*this, start, end); }
