// Opzioni, the options dialog: the graphics and audio settings of ImpGrafiche.txt.
#pragma once
#include <QDialog>
#include <QPointer>
#include <string>
#include "game/settings/dialogs/keys_dialog.h"
#include "game/settings/settings.h"

class QButtonGroup;
class QCheckBox;
class QSlider;

class Opzioni : public QDialog {
public:
    // Reads the settings file as the game does; throws SettingsError naming the
    // file and line when it does not read.
    explicit Opzioni(std::string settingsFolder, QWidget* parent = nullptr);

    const GameSettings& settings() const { return settings_; }
    // The key dialog while it is open (this dialog is hidden meanwhile).
    Tasti* keyDialog() const { return keys_; }

    // "Salva Impostazioni": writes the file, then closes the dialog accepted, which
    // starts the game. A failed write is shown and the dialog stays open.
    void Save();
    // "Configura Tasti": hides this dialog while the key dialog is open; it comes
    // back, with the choices made so far, when that one closes.
    void ConfigureKeys();

private:
    QCheckBox* AddBox(const char* name, const char* caption);
    void ShowSettings();

    std::string settingsFolder_;
    GameSettings settings_;
    QPointer<Tasti> keys_;
    QSlider* slider_ = nullptr;
};

// The message "SOFTWARE" shows before it selects software vertex processing.
extern const QString kSoftwareModeText;
