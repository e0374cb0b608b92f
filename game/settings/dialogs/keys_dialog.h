// Tasti, the key configuration dialog: rebinds the actions of Tasti.txt.
#pragma once
#include <QDialog>
#include <array>
#include <string>
#include <vector>
#include "game/settings/settings.h"

class QLabel;
class QLineEdit;

class Tasti : public QDialog {
public:
    // Starts from the default bindings, not from the file.
    explicit Tasti(std::string settingsFolder, QWidget* parent = nullptr);
    ~Tasti() override;

    const KeyBindings& bindings() const { return bindings_; }
    bool capturing() const { return capture_ != Capture::None; }

    // What a click on an action label does: the label turns red, the question is
    // asked, then the next key (or button) pressed and let go is bound.
    void BeginCapture(int row);
    // "Salva Impostazioni": writes the file and closes the dialog accepted; a failed
    // write is shown and the dialog stays open.
    void Save();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Capture { None, Key, MouseButton };
    struct Row {
        QLabel* label;
        QLineEdit* text;
        uint8_t KeyBindings::*field;
        Capture kind;
    };

    void AddRow(const char* labelName, const char* caption, const char* textName, const char* shown,
                uint8_t KeyBindings::*field, Capture kind);
    void FinishKey();
    void FinishMouseButton();
    void EndCapture();

    std::string settingsFolder_;
    KeyBindings bindings_;
    std::vector<Row> rows_;
    Capture capture_ = Capture::None;
    int captureRow_ = -1;
    // Keys and buttons pressed since the capture began. One held from before (the
    // Enter or click that answered the question) is never seen going down, so its
    // release is not taken for a choice.
    KeyState keysDown_{};
    std::array<uint8_t, 4> buttonsDown_{};
};
