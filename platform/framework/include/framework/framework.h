// The dialog framework in one include.
#pragma once

#include <framework/controls.h>
#include <framework/cstring.h>
#include <framework/data_exchange.h>
#include <framework/dialog.h>
#include <framework/dialog_template.h>
#include <framework/icon.h>
#include <framework/message_box.h>
#include <framework/message_map.h>
#include <framework/types.h>
#include <framework/winapp.h>
#include <framework/wnd.h>
