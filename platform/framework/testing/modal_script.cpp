/*
 * Answers message boxes and dialogs from queues of steps, so a test can drive code that blocks in
 * a modal loop. A ModalScript installs its Observer when made and puts the previous one back when
 * destroyed, so nested scripts must end in reverse order. On each opening the observer takes the
 * front step and queues it to run inside that loop. The list of open boxes is shared by all
 * scripts.
 */
#include <framework/testing/ui.h>

#include "modal_observer.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <memory>
#include <vector>

namespace framework::testing {
namespace {

std::vector<std::unique_ptr<MessageBoxView>>& OpenBoxes()
{
    static std::vector<std::unique_ptr<MessageBoxView>> boxes;
    return boxes;
}

QMessageBox::StandardButton ButtonFor(int result)
{
    switch (result) {
        case IDCANCEL: return QMessageBox::Cancel;
        case IDYES: return QMessageBox::Yes;
        case IDNO: return QMessageBox::No;
        // Results without a case of their own, IDOK among them, become Ok.
        default: return QMessageBox::Ok;
    }
}

}  // namespace

MessageBoxView::MessageBoxView(QMessageBox& box, std::string text, std::string caption, UINT type)
    : m_box(&box), m_text(std::move(text)), m_caption(std::move(caption)), m_type(type)
{}

bool MessageBoxView::IsOpen() const { return m_box->isVisible(); }

void MessageBoxView::Close(int result)
{
    // A click takes the same path as a user's. A result the box has no button for, such as IDYES
    // on a box with only OK, ends it through done() instead.
    if (QAbstractButton* button = m_box->button(ButtonFor(result))) {
        button->click();
    } else {
        m_box->done(ButtonFor(result));
    }
}

MessageBoxView* ActiveMessageBox()
{
    auto& boxes = OpenBoxes();
    return boxes.empty() ? nullptr : boxes.back().get();
}

class ModalScript::Observer final : public detail::ModalObserver {
public:
    explicit Observer(ModalScript& script) : m_script(script) {}

    void MessageBoxOpening(QMessageBox& box, const std::string& text, const std::string& caption, UINT type) override
    {
        m_script.m_boxes.push_back({text, caption, type});
        auto& boxes = OpenBoxes();
        boxes.push_back(std::make_unique<MessageBoxView>(box, text, caption, type));
        MessageBoxView* view = boxes.back().get();
        // Ties the view's life to the box, and finds it by address wherever it stands in the list.
        QObject::connect(&box, &QObject::destroyed, [view] {
            auto& open = OpenBoxes();
            std::erase_if(open, [view](const auto& candidate) { return candidate.get() == view; });
        });
        std::function<void(MessageBoxView&)> step;
        if (!m_script.m_boxSteps.empty()) {
            // Taken off the queue before it runs, so a box opened by this step gets the next one.
            step = std::move(m_script.m_boxSteps.front());
            m_script.m_boxSteps.pop_front();
        } else if (m_script.m_closeUnexpected) {
            step = [](MessageBoxView& open) { open.Close(IDOK); };
        } else {
            return;
        }
        // Queued on the box: it runs inside the box's loop, and never after the box is gone.
        QMetaObject::invokeMethod(
            &box, [view, step = std::move(step)] { step(*view); }, Qt::QueuedConnection);
    }

    void DialogOpening(CDialog& dialog) override
    {
        // A dialog without a widget uses up no step; the next dialog gets it. Unlike boxes,
        // dialogs without a step are left open.
        if (m_script.m_dialogSteps.empty() || dialog.GetWidget() == nullptr) {
            return;
        }
        auto step = std::move(m_script.m_dialogSteps.front());
        m_script.m_dialogSteps.pop_front();
        QMetaObject::invokeMethod(
            dialog.GetWidget(), [&dialog, step = std::move(step)] { step(dialog); }, Qt::QueuedConnection);
    }

private:
    ModalScript& m_script;
};

// The application, and with it the fallback script, exists before this
// script takes its place: a script made first would otherwise end up under
// the fallback and never run.
ModalScript::ModalScript()
    : m_observer((EnsureApplication(), std::make_unique<Observer>(*this))), m_previous(detail::CurrentModalObserver())
{
    detail::SetModalObserver(m_observer.get());
}

ModalScript::~ModalScript() { detail::SetModalObserver(m_previous); }

ModalScript& ModalScript::OnMessageBox(std::function<void(MessageBoxView&)> step)
{
    m_boxSteps.push_back(std::move(step));
    return *this;
}

ModalScript& ModalScript::OnDialog(std::function<void(CDialog&)> step)
{
    m_dialogSteps.push_back(std::move(step));
    return *this;
}

}  // namespace framework::testing
