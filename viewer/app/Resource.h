// Command ids of the menu, the accelerators and the tool bar, and the timer
// ids of the viewer's windows.
#pragma once

using UINT = unsigned int;

constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_PRINT_PDF = 32780;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_VIEW_SIDEPANEL = 32800;
constexpr UINT ID_VIEW_FULLSCREEN = 32801;
constexpr UINT ID_HELP_MANUAL = 32802;
constexpr UINT ID_ZOOM_IN = 32772;
constexpr UINT ID_ZOOM_OUT = 32773;
constexpr UINT ID_FIT_PAGE = 32774;
constexpr UINT ID_ACTUAL_SIZE = 32775;
constexpr UINT ID_PREV_PAGE = 32776;
constexpr UINT ID_NEXT_PAGE = 32777;
constexpr UINT ID_FIRST_PAGE = 32778;
constexpr UINT ID_LAST_PAGE = 32779;
constexpr UINT ID_LANGUAGE_KOREAN = 32790;
constexpr UINT ID_LANGUAGE_ENGLISH = 32791;
constexpr UINT ID_LANGUAGE_JAPANESE = 32792;
constexpr UINT ID_VERIFY_SIGNATURE = 32810;
constexpr UINT ID_THEME_DARK = 32820;
constexpr UINT ID_THEME_BLUE = 32821;
constexpr UINT ID_THEME_SILVER = 32822;
constexpr UINT ID_THEME_AQUA = 32823;
constexpr UINT ID_THEME_VS2010 = 32824;
constexpr UINT ID_THEME_CLASSIC = 32825;
constexpr UINT ID_SAVE_AS_IMAGE = 32830;
constexpr UINT ID_PDF_MERGE = 32831;
constexpr UINT ID_PDF_SPLIT = 32832;
constexpr UINT ID_EXTRACT_TEXT = 32833;
constexpr UINT ID_DOC_TIMESTAMP = 32840;
constexpr UINT ID_SET_PASSWORD = 32841;
constexpr UINT ID_REMOVE_PASSWORD = 32842;
constexpr UINT ID_CHANGE_PASSWORD = 32843;

// Child ids of the frame's bars.
constexpr int IDC_TOOLBAR = 100;
constexpr int IDC_ACTIVITYBAR = 101;

// The frame's one-shot timer that selects the first side-panel tab.
constexpr UINT ID_TIMER_STARTUP_TAB = 9901;
constexpr int kStartupTabDelayMs = 5000;
