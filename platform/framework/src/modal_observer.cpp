/*
 * Keeps two pieces of process-wide state, the current observer and a stack of dialogs; both hold
 * plain pointers that are not owned here, so they have to be reset or popped before their objects
 * go.
 */
#include "modal_observer.h"

#include <algorithm>
#include <vector>

namespace framework::detail {
namespace {

ModalObserver* g_observer = nullptr;

std::vector<CDialog*>& ModalDialogs()
{
    static std::vector<CDialog*> dialogs;
    return dialogs;
}

}  // namespace

void SetModalObserver(ModalObserver* observer) { g_observer = observer; }

ModalObserver* CurrentModalObserver() { return g_observer; }

void PushModalDialog(CDialog* dialog) { ModalDialogs().push_back(dialog); }

void PopModalDialog(CDialog* dialog)
{
    auto& dialogs = ModalDialogs();
    // Takes out every entry for this dialog wherever it stands, so pops may come out of order.
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), dialog), dialogs.end());
}

CDialog* InnermostModalDialog()
{
    const auto& dialogs = ModalDialogs();
    return dialogs.empty() ? nullptr : dialogs.back();
}

}  // namespace framework::detail
