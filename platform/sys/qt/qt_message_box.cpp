/*
 * Shows a blocking error box, starting a QApplication for it if none is running. The environment
 * is checked before one is started; a running one is asked for its platform instead. The locale is
 * saved first and restored last, after an application made here is gone.
 */
#include "platform/sys/qt/qt_message_box.h"
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// Compares only the beginning, as a platform name can carry options after a colon.
bool Headless(const QString& platform) {
    return platform.startsWith("offscreen") || platform.startsWith("minimal");
}
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
}   // namespace

// A null locale only queries. The name is copied because a later setlocale may overwrite the
// returned string.
KeepProcessLocale::KeepProcessLocale() : name_(std::setlocale(LC_ALL, nullptr)) {}
KeepProcessLocale::~KeepProcessLocale() { std::setlocale(LC_ALL, name_.c_str()); }

bool QtDisplayAvailable() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen && *chosen) {
        const QString platform = QString::fromLocal8Bit(chosen);
        if (Headless(platform)) return false;
        if (platform.startsWith("xcb")) return EnvSet("DISPLAY");
        if (platform.startsWith("wayland")) return EnvSet("WAYLAND_DISPLAY");
        return true;
    }
    // Qt would abort the program on a display it cannot open; it is only tried where
    // one is named.
    return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

bool ShowQtMessageBox(const std::string& title, const std::string& text) {
    KeepProcessLocale locale;
    std::unique_ptr<QApplication> own;
    if (!QApplication::instance()) {
        if (!QtDisplayAvailable()) return false;
        // Static because QApplication keeps referring to argc and argv after its constructor
        // returns.
        static int argc = 1;
        static char name[] = "tarnix";
        static char* argv[] = {name, nullptr};
        own = std::make_unique<QApplication>(argc, argv);
    } else if (Headless(QGuiApplication::platformName())) {
        return false;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
    return true;
}
