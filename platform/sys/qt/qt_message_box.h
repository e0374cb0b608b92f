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

// Qt takes the user's locale for the whole process when its application starts; the
// game reads and writes numbers with a decimal point whatever the user's language.
// Declared before the QApplication, this gives the locale from before back after it.
class KeepProcessLocale {
public:
    KeepProcessLocale();
    ~KeepProcessLocale();
    KeepProcessLocale(const KeepProcessLocale&) = delete;
    KeepProcessLocale& operator=(const KeepProcessLocale&) = delete;

private:
    std::string name_;
};
