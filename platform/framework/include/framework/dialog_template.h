// Dialog templates as data: size and positions in dialog units, controls in
// template order (which is the tab order), registered by ID so that
// CDialog(IDD) finds them.
//
// Dialog units: x pixels = du * baseX / 4, y pixels = du * baseY / 8, with the
// base units of the dialog font (see DialogBaseUnits).
#pragma once

#include <framework/types.h>

#include <string>
#include <string_view>
#include <vector>

enum class ControlKind {
    Label,  // static text, left-aligned; '&' marks a mnemonic for the next control
    Edit,   // single-line edit with border; ES_AUTOHSCROLL, ES_NUMBER, ES_PASSWORD
    PushButton,
    DefPushButton,  // the button Enter presses
    ComboBox,       // drop-down list; CBS_SORT, WS_VSCROLL
    ListView,       // report view; LVS_SHOWSELALWAYS, LVS_NOSORTHEADER, LVS_SINGLESEL
    GroupBox,
};

struct ControlTemplate {
    ControlKind kind;
    int id;  // IDC_STATIC (-1) for controls the code never addresses
    std::string text;
    int x, y, cx, cy;  // dialog units
    DWORD style = 0;   // WS_TABSTOP, WS_DISABLED, WS_BORDER and the kind's own bits
};

struct DialogTemplate {
    UINT id;
    std::string caption;
    int cx, cy;  // client area in dialog units
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD exStyle = 0;
    std::string fontName = "MS Sans Serif";
    int pointSize = 8;
    std::vector<ControlTemplate> controls;
};

// Later registrations of the same ID replace earlier ones.
void RegisterDialogTemplate(DialogTemplate dialogTemplate);
const DialogTemplate* FindDialogTemplate(UINT id);
std::vector<UINT> RegisteredDialogTemplateIDs();

// Registers a template during static initialisation. Put it in the source
// file of the dialog class (which the program links), or in a template
// library that is linked whole (see docs/framework.md).
struct DialogTemplateRegistrar {
    explicit DialogTemplateRegistrar(DialogTemplate dialogTemplate)
    {
        RegisterDialogTemplate(std::move(dialogTemplate));
    }
};

// The font that stands in for a template font, and its dialog base units.
struct DialogBaseUnits {
    std::string family;
    int pixelSize;
    int baseX;
    int baseY;
};
DialogBaseUnits DialogFontFor(std::string_view fontName, int pointSize);
