/*
 * Edits a copy of the graphics and audio settings and writes it back on request. The constructor
 * reads the file into settings_, builds the controls and has ShowSettings set them from it. After
 * that a click on a box or a move of the slider changes only settings_, and Save alone writes it
 * out, so leaving with "Annulla" drops the changes. ConfigureKeys hides this window while the key
 * dialog, which saves its own file, is open.
 */
#include "game/settings/dialogs/options_dialog.h"
#include <algorithm>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include "game/settings/dialogs/dialog_boxes.h"
#include "game/settings/dialogs/keys_dialog.h"

// The run of blanks is the original's: its text box wrapped the line there.
const QString kSoftwareModeText =
    QString::fromUtf8(
        "Abilitando la modalit\xC3\xA0 software dovrai fare a meno di alcuni effetti grafici, ti "
        "consigliamo di attivare quest'opzione solo nel caso") +
    QString(69, ' ') + QString::fromUtf8("sia impossibile attivare la modalit\xC3\xA0 Hardware");

namespace {
QLabel* SectionTitle(const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text));
    l->setTextFormat(Qt::PlainText);   // keeps the two blanks between the words
    QFont f = l->font();
    f.setBold(true);
    // Relative to the default font: 10 points become 12.5.
    f.setPointSizeF(f.pointSizeF() * 1.25);
    l->setFont(f);
    return l;
}

// The layout makes the controls children of the box, so they are destroyed with it. The stretch at
// the end keeps them at the top when a neighbour in the same grid row is taller.
QGroupBox* Group(const char* title, std::initializer_list<QWidget*> controls) {
    auto* g = new QGroupBox(QString::fromUtf8(title));
    auto* v = new QVBoxLayout(g);
    for (QWidget* w : controls) v->addWidget(w);
    v->addStretch(1);
    return g;
}

// Within a group the boxes are one choice: ticking one clears the others.
QButtonGroup* OneChoice(QObject* owner, std::initializer_list<QCheckBox*> boxes) {
    auto* g = new QButtonGroup(owner);
    g->setExclusive(true);
    for (QCheckBox* b : boxes) g->addButton(b);
    return g;
}

// A resolution is stored as its difference from 1024 X 768, not as a size.
struct Resolution {
    const char* name;
    const char* caption;
    int16_t widthOffset, heightOffset;
};
// 640 - 1024 = -384 and 480 - 768 = -288 for the first entry; 1280 - 1024 = 256 and 1024 - 768 =
// 256 for the last. The names are the object names by which ShowSettings finds the boxes again.
constexpr Resolution kResolutions[] = {
    {"Check1", " 640 X 480", -384, -288},
    {"Check2", " 800 X 600", -224, -168},
    {"Check3", "1024 X 768", 0, 0},
    {"Check4", "1280 X 1024", 256, 256},
};
}   // namespace

Opzioni::Opzioni(std::string settingsFolder, QWidget* parent)
    : QDialog(parent), settingsFolder_(std::move(settingsFolder)) {
    // Read before any control exists. Nothing is caught here, so an exception from the read leaves
    // the constructor and no dialog comes up.
    settings_ = ReadGameSettingsFile(GameSettingsPath(settingsFolder_));
    setObjectName("Opzioni");
    setWindowTitle("Morvane - Opzioni Grafiche");

    QCheckBox* res[4];
    for (int i = 0; i < 4; ++i) {
        const Resolution r = kResolutions[i];
        res[i] = AddBox(r.name, r.caption);
        // clicked comes from the player's click and not from setChecked, so ShowSettings can tick
        // boxes without storing anything. The entry is captured by copy because r ends with each
        // turn of the loop.
        connect(res[i], &QCheckBox::clicked, this, [this, r] {
            settings_.widthOffset = r.widthOffset;
            settings_.heightOffset = r.heightOffset;
        });
    }
    QCheckBox* hardware = AddBox("Check5", "HARDWARE (D3D)");
    QCheckBox* software = AddBox("Check6", "SOFTWARE");
    QCheckBox* depth16 = AddBox("Check10", "16 Bit");
    QCheckBox* depth32 = AddBox("Check11", "32 Bit");
    QCheckBox* aaOn = AddBox("Check12", "ATTIVATO (2X)");
    QCheckBox* aaOff = AddBox("Check13", "DISATTIVATO");
    QCheckBox* noEffects = AddBox("Check14", "DISABILITA EFFETTI");
    QCheckBox* shadows = AddBox("Check16", "OMBRE VOLUMETRICHE");
    QCheckBox* audioLow = AddBox("Check7", "BASSA (Senza virtualizzazione)");
    QCheckBox* audioHigh = AddBox("Check8", "ALTA (Virtualizzazione alta)");
    QCheckBox* no3D = AddBox("Check9", "DISATTIVA AUDIO 3D");

    // In an exclusive pair a click leaves the clicked box ticked, even if it was ticked before, so
    // these handlers store a fixed value and ignore the state.
    connect(hardware, &QCheckBox::clicked, this, [this] { settings_.hardwareDevice = true; });
    connect(software, &QCheckBox::clicked, this, [this] {
        // Only a notice: software mode is stored once the box is closed, with no way to decline in
        // between. Since this hangs on clicked, a file that already holds software mode opens the
        // dialog without it.
        ShowOkBox(this, kSoftwareModeText);
        settings_.hardwareDevice = false;
    });
    connect(depth16, &QCheckBox::clicked, this, [this] { settings_.colorDepth32 = false; });
    connect(depth32, &QCheckBox::clicked, this, [this] { settings_.colorDepth32 = true; });
    connect(aaOn, &QCheckBox::clicked, this, [this] { settings_.antialiasing = true; });
    connect(aaOff, &QCheckBox::clicked, this, [this] { settings_.antialiasing = false; });
    connect(audioLow, &QCheckBox::clicked, this, [this] { settings_.audioQuality = 0; });
    connect(audioHigh, &QCheckBox::clicked, this, [this] { settings_.audioQuality = 1; });
    // These three follow their tick, so a player can turn them off again.
    connect(noEffects, &QCheckBox::clicked, this, [this](bool on) { settings_.effectsDisabled = on; });
    connect(shadows, &QCheckBox::clicked, this, [this](bool on) { settings_.volumetricShadows = on; });
    connect(no3D, &QCheckBox::clicked, this, [this](bool on) { settings_.audio3DDisabled = on; });

    // noEffects, shadows and no3D stay out of these groups, so each combines freely with the rest,
    // although no3D is drawn in the same frame as the two audio qualities.
    OneChoice(this, {res[0], res[1], res[2], res[3]});
    OneChoice(this, {hardware, software});
    OneChoice(this, {depth16, depth32});
    OneChoice(this, {aaOn, aaOff});
    OneChoice(this, {audioLow, audioHigh});

    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName("Slider1");
    slider_->setRange(0, 10);
    slider_->setSingleStep(1);
    slider_->setPageStep(5);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setTickInterval(1);
    slider_->setMinimumWidth(180);
    // Group takes widgets and not layouts, so the slider and its two end captions are wrapped in
    // one plain widget.
    auto* distance = new QWidget;
    auto* dv = new QVBoxLayout(distance);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->addWidget(slider_);
    auto* ends = new QHBoxLayout;
    auto* nearEnd = new QLabel("100m");
    nearEnd->setObjectName("SliderMin");
    auto* farEnd = new QLabel("1000m");
    farEnd->setObjectName("SliderMax");
    ends->addWidget(nearEnd);
    ends->addStretch(1);
    ends->addWidget(farEnd);
    dv->addLayout(ends);

    auto* graphics = new QGridLayout;
    graphics->addWidget(Group("RISOLUZIONE:", {res[0], res[1], res[2], res[3]}), 0, 0);
    graphics->addWidget(Group("DISPOSITIVO DI RENDERING:", {hardware, software}), 0, 1);
    graphics->addWidget(Group("PROFONDITA' COLORE:", {depth16, depth32}), 0, 2);
    graphics->addWidget(Group("ANTIALIASING:", {aaOn, aaOff}), 1, 0);
    graphics->addWidget(Group("DISTANZA VISUALE :", {distance}), 1, 1);
    graphics->addWidget(Group("EFFETTI GRAFICI:", {noEffects, shadows}), 1, 2);

    auto* save = new QPushButton("Salva Impostazioni");
    save->setObjectName("Command1");
    // Enter saves here, unlike in the key dialog, where it may be the key being bound.
    save->setDefault(true);
    auto* cancel = new QPushButton("Annulla");
    cancel->setObjectName("Command2");
    auto* keys = new QPushButton("Configura Tasti");
    keys->setObjectName("Command3");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(keys);
    buttons->addStretch(1);
    buttons->addWidget(cancel);

    // The controls were created without a parent. Joining this layout makes them descendants of
    // the dialog, which findChild in ShowSettings depends on and which puts them in one window for
    // setTabOrder.
    auto* top = new QVBoxLayout(this);
    top->addWidget(SectionTitle("OPZIONI  GRAFICHE"));
    top->addLayout(graphics);
    top->addSpacing(8);
    top->addWidget(SectionTitle("OPZIONI  AUDIO"));
    top->addWidget(Group("QUALITA' AUDIO 3D:", {audioLow, audioHigh, no3D}));
    top->addSpacing(8);
    top->addLayout(buttons);

    // Tab walks the dialog in reading order, from the first resolution to "Annulla".
    QWidget* order[] = {res[0],  res[1],    res[2],  res[3],   hardware,  software, depth16, depth32, aaOn,  aaOff,
                        slider_, noEffects, shadows, audioLow, audioHigh, no3D,     save,    keys,    cancel};
    // Each call links one neighbouring pair, so the array's order is the whole tab chain; a new
    // control has to be placed in it.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    res[0]->setFocus();

    // Has to come after the layout is complete and before the slider is connected. A view distance
    // of 25 in the file shows as 10, and with the connection already made that 10 would replace
    // the 25 in settings_.
    ShowSettings();
    // Connected after the loaded value is shown: only a player's move stores.
    connect(slider_, &QSlider::valueChanged, this,
            [this](int v) { settings_.viewDistance = static_cast<int16_t>(v == 0 ? 1 : v); });
    connect(save, &QPushButton::clicked, this, &Opzioni::Save);
    connect(keys, &QPushButton::clicked, this, &Opzioni::ConfigureKeys);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QCheckBox* Opzioni::AddBox(const char* name, const char* caption) {
    // The box has no parent yet; it gets one when Group's frame joins the dialog's layout.
    auto* b = new QCheckBox(QString::fromUtf8(caption));
    b->setObjectName(name);
    return b;
}

// The boxes and the slider show what the file holds; a value no box stands for
// (an offset pair the dialog does not offer, audio quality 2) ticks none.
void Opzioni::ShowSettings() {
    // findChild returns null for an unknown name and the result is used unchecked, so each name
    // here must match one given to AddBox.
    auto tick = [this](const char* name, bool on) { findChild<QCheckBox*>(name)->setChecked(on); };
    // Both offsets must match, so at most one box is ticked. This counts on fresh boxes: Qt does
    // not let setChecked(false) clear the ticked box of an exclusive group.
    for (const Resolution& r : kResolutions)
        tick(r.name, settings_.widthOffset == r.widthOffset && settings_.heightOffset == r.heightOffset);
    // Only the box that applies is ticked; its group clears the other.
    tick(settings_.hardwareDevice ? "Check5" : "Check6", true);
    tick(settings_.colorDepth32 ? "Check11" : "Check10", true);
    tick(settings_.antialiasing ? "Check12" : "Check13", true);
    tick("Check14", settings_.effectsDisabled);
    tick("Check16", settings_.volumetricShadows);
    if (settings_.audioQuality == 0) tick("Check7", true);
    if (settings_.audioQuality == 1) tick("Check8", true);
    tick("Check9", settings_.audio3DDisabled);
    // Only the display is limited to the slider's range; settings_ keeps the file's value until
    // the slider moves.
    slider_->setValue(std::clamp<int>(settings_.viewDistance, 0, 10));
}

void Opzioni::Save() {
    try {
        // settings_ began as the file's contents, so a value that no control can show is passed
        // back unchanged unless the player chose another.
        WriteGameSettingsFile(GameSettingsPath(settingsFolder_), settings_);
    } catch (const SettingsError& e) {
        ShowErrorBox(this, QString::fromStdString(e.what()));
        return;
    }
    // Closed before accept() because the key dialog's finished signal runs show() on this window,
    // which would bring it back after it had been accepted.
    if (keys_) keys_->close();
    accept();
}

void Opzioni::ConfigureKeys() {
    // One key dialog at a time: a second request while one is open does nothing.
    if (keys_) return;
    keys_ = new Tasti(settingsFolder_);
    // It is created without a parent, so nothing else would delete it; with this flag Qt does so
    // once it closes.
    keys_->setAttribute(Qt::WA_DeleteOnClose);
    // finished comes after saving and after cancelling alike, so this window returns either way.
    // Key bindings saved there stay saved even if this dialog is then left with "Annulla".
    connect(keys_, &QDialog::finished, this, [this] { show(); });
    hide();
    keys_->show();
}
