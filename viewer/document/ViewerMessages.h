// Window messages the viewer's windows post to each other (platform
// PostMessage); none carries a pointer.
#pragma once

#include "platform/PostMessage.h"

constexpr UINT WM_GOTO_PAGE = WM_USER + 100;
constexpr UINT WM_SIDEPANEL_TAB_CHANGED = WM_USER + 200;
constexpr UINT WM_APPLY_LANGUAGE = WM_USER + 300;
constexpr UINT WM_LAYOUT_CHANGED = WM_USER + 401;
constexpr UINT WM_SIGNATURE_EVENT = WM_APP + 100;
constexpr UINT WM_ACTIVITY_CLICK = WM_APP + 101;
// A control's command to its owner: wParam = the control's id.
constexpr UINT WM_COMMAND = 0x0111;
