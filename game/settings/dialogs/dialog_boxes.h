// The two kinds of message box the dialogs show, both under the program's title.
#pragma once
#include <QString>

class QWidget;

extern const QString kProgramTitle;   // "Morvane"

// A question or a notice with an OK button only; waits until it is closed.
void ShowOkBox(QWidget* parent, const QString& text);
// An error: always on stderr, and in a box unless TARNIX_NO_MESSAGEBOX is set.
void ShowErrorBox(QWidget* parent, const QString& text);
