#include <QApplication>
#include <cstdlib>
#include <cstdio>
#include <string>
#include "game/settings/dialogs/dialog_boxes.h"
#include "game/settings/dialogs/dialogs.h"
#include "game/settings/dialogs/options_dialog.h"
#include "platform/sys/qt/qt_message_box.h"
#include "platform/sys/sdl/sdl_system.h"

DialogOutcome RunSettingsDialogs(const std::string& settingsFolder) {
    // Qt ends the program when it cannot open its display; say why instead.
    if (!QtDisplayAvailable() || !SdlDisplayReachable()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "tarnix: no display for the options dialog (DISPLAY=%s)\n",
                     display && *display ? display : "not set");
        return DialogOutcome::Failed;
    }
    KeepProcessLocale locale;   // the game after the dialogs runs in the locale it had
    static int argc = 1;
    static char name[] = "tarnix";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The options dialog hides while the key dialog is open; neither ends the run.
    app.setQuitOnLastWindowClosed(false);

    std::unique_ptr<Opzioni> options;
    try {
        options = std::make_unique<Opzioni>(settingsFolder);
    } catch (const SettingsError& e) {
        ShowErrorBox(nullptr, QString::fromStdString(e.what()));
        return DialogOutcome::Failed;
    }
    QObject::connect(options.get(), &QDialog::finished, &app,
                     [&app](int result) { app.exit(result == QDialog::Accepted ? 1 : 0); });
    options->show();
    const bool saved = app.exec() == 1;
    options.reset();
    return saved ? DialogOutcome::StartGame : DialogOutcome::Closed;
}
