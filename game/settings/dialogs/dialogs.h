// The options dialog and the key configuration dialog, reached before the game
// starts (`tarnix --options`, and the launcher after a death).
#pragma once
#include <string>

enum class DialogOutcome {
    StartGame,   // the settings were saved: start the game with them
    Closed,      // left without saving ("Annulla" or the title bar)
    Failed,      // the settings file did not read, or there is no display; already shown
};

// Runs the options dialog (and the key dialog it opens) over the settings files in
// `settingsFolder`/Save (the folder where the player's files go) on its own QApplication,
// which is gone again when this returns.
DialogOutcome RunSettingsDialogs(const std::string& settingsFolder);
