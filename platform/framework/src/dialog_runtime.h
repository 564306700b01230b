// The widgets and control windows of a dialog while it runs.
#pragma once

#include "control_site.h"

#include <framework/dialog_template.h>

#include <QDialog>

#include <memory>
#include <vector>

class CDialog;
class QPushButton;

namespace framework::detail {

class DialogWidget;
class FocusKeeper;

class DialogRuntime {
public:
    DialogRuntime(CDialog& dialog, const DialogTemplate& dialogTemplate, QWidget* owner);
    ~DialogRuntime();
    DialogRuntime(const DialogRuntime&) = delete;
    DialogRuntime& operator=(const DialogRuntime&) = delete;

    QDialog& Widget() const;
    ControlSite* Find(int id) const;
    ControlSite* SiteOf(const QWidget* widget) const;
    // The first enabled, visible control with a tab stop, in template order.
    QWidget* FirstTabStop() const;
    QPushButton* DefaultButton() const { return m_pDefaultButton; }
    // For a dialog deleted while its loop runs: the widget goes once Qt is done with it.
    void DeleteWidgetLater() { m_bDeleteLater = true; }

private:
    void AddControl(CDialog& dialog, const ControlTemplate& control, const DialogBaseUnits& units);

    std::unique_ptr<DialogWidget> m_widget;
    std::vector<std::unique_ptr<ControlSite>> m_sites;
    std::unique_ptr<FocusKeeper> m_focusKeeper;
    QPushButton* m_pDefaultButton = nullptr;
    bool m_bDeleteLater = false;
};

}  // namespace framework::detail
