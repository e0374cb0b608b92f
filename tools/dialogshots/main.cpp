// tarnix-dialogshots OUT_DIR: photographs the options dialog (on the shipped
// settings) and the key dialog, once as it opens and once while it waits for a key.
// Run it on the display the pictures should show, e.g. under xvfb-run.
// tarnix-dialogshots --where: prints where the controls an end-to-end test clicks
// sit in their windows ("Opzioni Command3 X Y"), laid out on this display.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "game/settings/dialogs/keys_dialog.h"
#include "game/settings/dialogs/options_dialog.h"

namespace fs = std::filesystem;

static bool Save(QWidget& w, const fs::path& file) {
    w.show();
    QApplication::processEvents();
    const bool ok = w.grab().save(QString::fromStdString(file.string()));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", file.c_str());
    return ok;
}

static void Where(QWidget& window, std::initializer_list<const char*> names) {
    window.show();
    QApplication::processEvents();
    for (const char* name : names) {
        auto* w = window.findChild<QWidget*>(name);
        if (!w) continue;
        const QPoint c = w->mapTo(&window, w->rect().center());
        std::printf("%s %s %d %d\n", window.objectName().toUtf8().constData(), name, c.x(), c.y());
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnix-dialogshots OUT_DIR | --where\n");
        return 2;
    }
    const bool where = std::string(argv[1]) == "--where";
    const fs::path out = argv[1];
    const fs::path folder = fs::temp_directory_path() / ("tarnix-dialogshots-" + std::to_string(getpid()));
    fs::create_directories(folder / "Save");
    WriteGameSettingsFile(GameSettingsPath(folder.string()), DefaultGameSettings());

    QApplication app(argc, argv);
    if (where) {
        Opzioni options(folder.string());
        Where(options, {"Command1", "Command3"});
        Tasti keys(folder.string());
        Where(keys, {"Label2", "Label9", "Command1"});
        fs::remove_all(folder);
        return 0;
    }
    fs::create_directories(out);
    bool ok = true;
    {
        Opzioni options(folder.string());
        ok &= Save(options, out / "dialog-options.png");
    }
    {
        Tasti keys(folder.string());
        ok &= Save(keys, out / "dialog-keys.png");
        // The question is answered at once; the picture shows the capture waiting.
        QTimer::singleShot(0, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        keys.BeginCapture(4);
        ok &= Save(keys, out / "dialog-keys-capture.png");
    }
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
