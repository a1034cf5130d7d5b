#pragma once
// The Qt widget set: real windows for every control, modal forms with their own event loop,
// message boxes. A host that runs a QApplication installs it before it loads a module; the
// module's code is the same with either widget set. This header needs no Qt.
#include "vcl/WidgetSet.h"

// Makes the Qt widget set the application's when a QApplication exists (else the headless one
// stays); answers whether it did. Install before any form has its window.
bool InstallQtWidgetSetIfApplication();

// Before the QApplication goes: frees every window the widget set made and puts the headless
// widget set back. Controls that still exist keep peers without windows.
void RemoveQtWidgetSet();

// Whether the Qt widget set is the active one.
bool QtWidgetSetActive();
