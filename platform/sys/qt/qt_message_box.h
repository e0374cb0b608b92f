// A message box through Qt Widgets, for where SDL cannot show one.
#pragma once
#include <string>

// Shows an error box with an OK button and waits until it is closed. Returns false,
// without waiting, where no player could see or close it: no display, or Qt's
// offscreen and minimal platforms. Uses the running QApplication if there is one.
bool ShowQtMessageBox(const std::string& title, const std::string& text);

// Whether a QApplication could be started on a real display: a platform plugin that
// draws somewhere a player looks, and the display it needs named in the environment.
bool QtDisplayAvailable();
