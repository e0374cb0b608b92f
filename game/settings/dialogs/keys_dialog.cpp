/*
 * Rebinds the game's keys and mouse buttons by listening to real input. Each row ties an action's
 * label and text field to a member of KeyBindings. A click on the label runs BeginCapture, which
 * asks its question and then sets the dialog as an event filter on the whole application.
 * eventFilter records what goes down, and the first release of a recorded key or button leads to
 * FinishKey or FinishMouseButton, which store the choice and call EndCapture. The choices gather
 * in bindings_ and reach the file only through Save.
 */
#include "game/settings/dialogs/keys_dialog.h"
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include "game/settings/dialogs/dialog_boxes.h"
#include "platform/input/sdl/sdl_input.h"

namespace {
const QColor kCapturingColour(192, 0, 0);

// A label that acts on a click (press and release on it), as the action labels do.
class ActionLabel : public QLabel {
public:
    ActionLabel(const QString& text, std::function<void()> onClick) : QLabel(text), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        setMargin(3);
        // A QLabel does not paint its background by default, so without this the red that
        // BeginCapture puts into the palette's Window colour would not show.
        setAutoFillBackground(true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Letting go outside the label cancels the click, as it does on a button.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onClick_();
    }

private:
    std::function<void()> onClick_;
};

QLabel* Heading(const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The game's mouse buttons 0..3: left, right, wheel, first side button.
int ButtonIndex(Qt::MouseButton b) {
    // -1 marks a button the game has no number for. eventFilter tests for it before indexing
    // buttonsDown_, which has just four entries.
    switch (b) {
        case Qt::LeftButton: return 0;
        case Qt::RightButton: return 1;
        case Qt::MiddleButton: return 2;
        case Qt::BackButton: return 3;
        default: return -1;
    }
}

// With entries 17 and 30 set the result is 17. An empty table gives 0, which is also the left
// mouse button's index, so the Finish methods are called only when eventFilter has found a
// recorded entry being released.
uint8_t LowestDown(const uint8_t* state, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (state[i]) return static_cast<uint8_t>(i);
    return 0;
}
}   // namespace

Tasti::Tasti(std::string settingsFolder, QWidget* parent)
    : QDialog(parent), settingsFolder_(std::move(settingsFolder)), bindings_(DefaultKeyBindings()) {
    setObjectName("Tasti");
    setWindowTitle("Morvane - Configurazione Tasti");

    auto* keyboard = new QGridLayout;
    auto* mouse = new QGridLayout;
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(Heading("TASTIERA:"));
    left->addLayout(keyboard);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(Heading("MOUSE:"));
    right->addLayout(mouse);
    right->addStretch(1);
    columns->addLayout(left);
    columns->addSpacing(24);
    columns->addLayout(right);
    layout->addLayout(columns);

    const Capture K = Capture::Key, M = Capture::MouseButton;
    // The texts shown at the start are literals and are not looked up from bindings_, so a change
    // to DefaultKeyBindings needs the matching change here.
    AddRow("Label2", "Avanti:", "Text1", "UP", &KeyBindings::forwardKey, K);
    AddRow("Label3", "Indietro:", "Text2", "DOWN", &KeyBindings::backKey, K);
    AddRow("Label4", "Strafe a Sinistra:", "Text3", "LEFT", &KeyBindings::strafeLeftKey, K);
    AddRow("Label5", "Strafe a Destra:", "Text4", "RIGHT", &KeyBindings::strafeRightKey, K);
    AddRow("Label6", "Salta:", "Text5", "CTRL", &KeyBindings::jumpKey, K);
    AddRow("Label7", "Pausa:", "Text6", "P", &KeyBindings::pauseKey, K);
    AddRow("Label12", "Salva Partita:", "Text7", "F5", &KeyBindings::saveGameKey, K);
    AddRow("Label13", "Carica Partita:", "Text8", "F8", &KeyBindings::loadGameKey, K);
    AddRow("Label9", "Fuoco Arma Destra", "Text9", "Tasto Sinistro", &KeyBindings::fireRightButton, M);
    AddRow("Label10", "Fuoco Arma Sinistra", "Text10", "Tasto Destro", &KeyBindings::fireLeftButton, M);
    AddRow("Label11", "Bullet Time:", "Text11", "Tasto Rotella", &KeyBindings::bulletTimeButton, M);
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        QGridLayout* grid = rows_[i].kind == K ? keyboard : mouse;
        // rowCount() is one past the last row of the grid, so each pair lands on a fresh line and
        // keeps the AddRow order within its own column.
        const int r = grid->rowCount();
        grid->addWidget(rows_[i].label, r, 0);
        grid->addWidget(rows_[i].text, r, 1);
    }

    auto* save = new QPushButton("Salva Impostazioni");
    save->setObjectName("Command1");
    save->setAutoDefault(false);   // Enter must not save while it may be a key being bound
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &Tasti::Save);
}

Tasti::~Tasti() {
    // The filter sits on the application and not on this dialog, so it has to come off when the
    // dialog is destroyed in the middle of a capture.
    if (capturing()) qApp->removeEventFilter(this);
}

void Tasti::AddRow(const char* labelName, const char* caption, const char* textName, const char* shown,
                   uint8_t KeyBindings::*field, Capture kind) {
    // The click handler keeps this index rather than a pointer to the row, because rows_ may move
    // its elements as it grows.
    const int row = static_cast<int>(rows_.size());
    auto* label = new ActionLabel(QString::fromUtf8(caption), [this, row] { BeginCapture(row); });
    label->setObjectName(labelName);
    auto* text = new QLineEdit(QString::fromUtf8(shown));
    text->setObjectName(textName);
    text->setReadOnly(true);   // it shows the binding; typing there would change nothing
    text->setFocusPolicy(Qt::NoFocus);
    text->setMinimumWidth(130);
    rows_.push_back({label, text, field, kind});
}

void Tasti::BeginCapture(int row) {
    // A capture under way keeps its row: a second start would change captureRow_ and leave the
    // first label red.
    if (capturing() || row < 0 || row >= static_cast<int>(rows_.size())) return;
    QLabel* label = rows_[row].label;
    QPalette red = label->palette();
    red.setColor(QPalette::Window, kCapturingColour);
    label->setPalette(red);
    // capture_ is still None while the box is open, so the key or click that answers it is handled
    // normally and not recorded. The label is already red by then and shows which action is meant.
    ShowOkBox(this, QString::fromUtf8("Modificare il tasto associato all'azione?"));
    // The dialog stays live during the capture: events are looked at as they come,
    // and every key and click goes to the capture rather than to the controls.
    capture_ = rows_[row].kind;
    captureRow_ = row;
    // A finished capture leaves its entries set. Left over here, a lower one would win in
    // LowestDown over the key pressed now.
    keysDown_.fill(0);
    buttonsDown_.fill(0);
    qApp->installEventFilter(this);
}

void Tasti::EndCapture() {
    // Valid only during a capture, since captureRow_ is -1 at other times and indexes rows_ below.
    // Finishing, Escape and closing all end here, so the filter, the colour and the state are
    // undone together.
    qApp->removeEventFilter(this);
    rows_[captureRow_].label->setPalette(QPalette());   // back to the window's own colour
    capture_ = Capture::None;
    captureRow_ = -1;
}

void Tasti::FinishKey() {
    Row& r = rows_[captureRow_];
    // The released key is still marked in the table, so at least one entry is set. The code is
    // stored whether or not a name is found; only the text depends on the name.
    bindings_.*r.field = LowestDown(keysDown_.data(), keysDown_.size());
    const std::string name = LookUpKeyName(keysDown_);
    if (!name.empty()) r.text->setText(QString::fromStdString(name));
    EndCapture();
}

void Tasti::FinishMouseButton() {
    Row& r = rows_[captureRow_];
    // Left and right held together set entries 0 and 1, so the left button is bound, whichever of
    // the two is let go first.
    bindings_.*r.field = LowestDown(buttonsDown_.data(), buttonsDown_.size());
    r.text->setText(QString::fromStdString(LookUpMouseButtonName(buttonsDown_)));
    EndCapture();
}

bool Tasti::eventFilter(QObject* watched, QEvent* event) {
    // During a capture this sees the events of the application's other objects too. Returning true
    // swallows an event, while false lets it go on, which keeps painting and the title bar's close
    // button working.
    if (!capturing()) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            event->accept();   // no shortcut fires on a key meant for the capture
            return true;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            // A code of 0 counts as no key: the press is swallowed but not recorded, so its
            // release cannot end the capture.
            const uint8_t dik = DikFromXkbKeycode(k->nativeScanCode());
            if (k->isAutoRepeat()) return true;
            if (k->key() == Qt::Key_Escape || dik == 1) {   // Escape gives up, binding nothing
                EndCapture();
                return true;
            }
            if (capture_ == Capture::Key && dik) keysDown_[dik] = 0x80;
            return true;
        }
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(event);
            const uint8_t dik = DikFromXkbKeycode(k->nativeScanCode());
            // The keys down when the first of them is let go are the choice, so two
            // keys pressed together bind as they would have been read at once.
            if (!k->isAutoRepeat() && capture_ == Capture::Key && dik && keysDown_[dik]) FinishKey();
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // Qt sends the second press of a quick pair as a double click in place of a press.
            // Unless it were recorded too, the release after it would be ignored.
            const int b = ButtonIndex(static_cast<QMouseEvent*>(event)->button());
            if (capture_ == Capture::MouseButton && b >= 0) buttonsDown_[b] = 0x80;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const int b = ButtonIndex(static_cast<QMouseEvent*>(event)->button());
            if (capture_ == Capture::MouseButton && b >= 0 && buttonsDown_[b]) FinishMouseButton();
            return true;
        }
        // Turning the wheel chooses nothing; pressing it does, as button 2.
        case QEvent::Wheel: return true;
        case QEvent::WindowDeactivate:
            // Releases made in another window never arrive here.
            keysDown_.fill(0);
            // The capture itself goes on, so the player can come back and press again.
            buttonsDown_.fill(0);
            return false;
        default: return false;
    }
}

void Tasti::closeEvent(QCloseEvent* event) {
    // Ended before the window goes, or the filter would go on swallowing keys and clicks meant for
    // the application's other windows.
    if (capturing()) EndCapture();
    QDialog::closeEvent(event);
}

void Tasti::Save() {
    try {
        // The whole set is handed over, so an action not rebound in this dialog is passed with its
        // default.
        WriteKeyBindingsFile(KeyBindingsPath(settingsFolder_), bindings_);
    } catch (const SettingsError& e) {
        ShowErrorBox(this, QString::fromStdString(e.what()));
        return;
    }
    accept();
}
