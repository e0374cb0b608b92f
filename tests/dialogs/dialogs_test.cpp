// The options dialog and the key dialog, driven as a player would: clicks on the
// controls, keys and buttons as the window system delivers them.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <set>
#include <sstream>
#include "game/settings/dialogs/keys_dialog.h"
#include "game/settings/dialogs/options_dialog.h"
#include "platform/input/sdl/sdl_input.h"
#include "platform/sys/qt/qt_message_box.h"

namespace {
// XKB key codes (evdev + 8), as X11 and Wayland deliver them.
constexpr quint32 kXkbReturn = 36, kXkbEscape = 9, kXkbQ = 24, kXkbA = 38, kXkbSpace = 65;

// Binary mode keeps each \r\n as it is, which the exact comparisons need. A file that cannot be
// opened reads as an empty string.
std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the old content. The stream is a temporary, so the file is flushed and closed when the
// statement ends, before a dialog reads it. A failed write is not reported.
void WriteAll(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

// A program folder with its Save/ folder and the given settings file.
struct Folder {
    // The folder is removed from disk when this goes out of scope. Tests declare the Folder before
    // the dialog, so the dialog is destroyed first.
    QTemporaryDir dir;
    // Without an argument the settings file holds the defaults. No key file is written; tests that
    // need one write it themselves.
    explicit Folder(const std::string& settings = FormatGameSettings(DefaultGameSettings())) {
        QDir(dir.path()).mkpath("Save");
        WriteAll(settingsFile(), settings);
    }
    std::string path() const { return dir.path().toStdString(); }
    QString settingsFile() const { return dir.path() + "/Save/ImpGrafiche.txt"; }
    QString keysFile() const { return dir.path() + "/Save/Tasti.txt"; }
};

// Answers the next message box with OK as soon as it is up, and keeps its text.
void AnswerNextBox(QString* text, std::function<void(QMessageBox*)> answer = {}) {
    // Has to be called before the click that opens the box. That click does not return while the
    // box is up, so the timer fires inside the box's own event loop.
    QTimer::singleShot(0, [text, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failure here leaves only the lambda. It is recorded, but the test function itself goes
        // on.
        QVERIFY(box);
        if (text) *text = box->text();
        // A custom answer must close the box itself, or the click that opened it never returns.
        if (answer) answer(box);
        else box->button(QMessageBox::Ok)->click();
    });
}

// A check box is clicked on its indicator, as a wide box would miss its centre.
void ClickBox(QCheckBox* box) {
    // The style needs the box's real size and state to place the indicator, so the dialog should
    // be shown and laid out first.
    QStyleOptionButton opt;
    opt.initFrom(box);
    const QRect r = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, r.center());
}

// The native scan code is what this adds over QTest::keyClick, as the key dialog binds by that
// code. sendEvent delivers at once, so the result can be checked on the next line.
void Key(QWidget* to, QEvent::Type type, Qt::Key key, quint32 xkb) {
    QKeyEvent e(type, key, Qt::NoModifier, xkb, 0, 0);
    QApplication::sendEvent(to, &e);
}

// held is the state after the event: a press includes b, and a release leaves it out.
void Button(QWidget* to, QEvent::Type type, Qt::MouseButton b, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(5, 5), to->mapToGlobal(QPointF(5, 5)), b, held, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

// Reads the colour through the label's own background role, so it follows a changed palette.
QColor Background(QLabel* l) { return l->palette().color(l->backgroundRole()); }
}   // namespace

// Qt Test runs each private slot as a test of its own, and each builds a fresh Folder and dialog
// so that no state passes between them. The usual path is to open a dialog on prepared files, send
// clicks or keys, then compare the dialog's values and the saved file. Where a click opens a
// message box, the answer is armed beforehand with AnswerNextBox.
class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void optionsCaptions();
    // Qt Test pairs this with clicksStoreTheirValues by the _data suffix and runs that slot once
    // for each row. Renaming one means renaming both.
    void clicksStoreTheirValues_data();
    void clicksStoreTheirValues();
    void softwareShowsItsMessage();
    void boxesShowTheFileAndActAsOneChoice();
    void sliderEnds();
    void openAndSaveWritesBackWhatWasRead();
    void cancelWritesNothing();
    void badSettingsFileNamesFileAndLine();
    void aFailedSaveKeepsTheDialogOpen();
    void keyDialogCaptionsAndDefaults();
    void twoKeysBindTheLowerAndShowTheLaterName();
    void keyWithoutNameBindsAndKeepsTheText();
    void mouseCapture();
    void captureIgnoresTheKeyThatAnsweredTheQuestion();
    void escapeCancelsAndClicksDoNotLeak();
    void keyDialogSaveWritesTheDefaults();
    void configureKeysAndBackKeepsTheChoices();
    void xkbKeysMapLikeTheGame();
    void qtBoxRefusesWhereNobodyCanClick();
};

void DialogsTest::optionsCaptions() {
    Folder f;
    Opzioni d(f.path());
    QCOMPARE(d.windowTitle(), QString("Morvane - Opzioni Grafiche"));
    // clang-format off
    const std::pair<const char*, const char*> boxes[] = {
        {"Check1", " 640 X 480"}, {"Check2", " 800 X 600"}, {"Check3", "1024 X 768"},
        {"Check4", "1280 X 1024"}, {"Check5", "HARDWARE (D3D)"}, {"Check6", "SOFTWARE"},
        {"Check10", "16 Bit"}, {"Check11", "32 Bit"}, {"Check12", "ATTIVATO (2X)"},
        {"Check13", "DISATTIVATO"}, {"Check14", "DISABILITA EFFETTI"},
        {"Check16", "OMBRE VOLUMETRICHE"}, {"Check7", "BASSA (Senza virtualizzazione)"},
        {"Check8", "ALTA (Virtualizzazione alta)"}, {"Check9", "DISATTIVA AUDIO 3D"},
    };
    // clang-format on
    for (auto [name, caption] : boxes) {
        auto* b = d.findChild<QCheckBox*>(name);
        // findChild gives null for an unknown object name, so this stops before the pointer is
        // used and prints the name.
        QVERIFY2(b, name);
        QCOMPARE(b->text(), QString(caption));
    }
    // Together with the loop this proves that the dialog has these boxes and no others.
    QCOMPARE(d.findChildren<QCheckBox*>().size(), qsizetype(std::size(boxes)));
    QStringList groups;
    for (QGroupBox* g : d.findChildren<QGroupBox*>()) groups << g->title();
    // Sorted so that the order in which the groups were created does not matter.
    groups.sort();
    QCOMPARE(groups,
             QStringList({"ANTIALIASING:", "DISPOSITIVO DI RENDERING:", "DISTANZA VISUALE :", "EFFETTI GRAFICI:",
                          "PROFONDITA' COLORE:", "QUALITA' AUDIO 3D:", "RISOLUZIONE:"}));
    QStringList labels;
    for (QLabel* l : d.findChildren<QLabel*>()) labels << l->text();
    // Labels are only looked up, so further ones may exist without failing the test.
    for (const char* t : {"OPZIONI  GRAFICHE", "OPZIONI  AUDIO", "100m", "1000m"}) QVERIFY2(labels.contains(t), t);
    auto* s = d.findChild<QSlider*>("Slider1");
    QVERIFY(s);
    QCOMPARE(s->minimum(), 0);
    QCOMPARE(s->maximum(), 10);
    QCOMPARE(s->singleStep(), 1);
    QCOMPARE(s->pageStep(), 5);
    QCOMPARE(d.findChild<QPushButton*>("Command1")->text(), QString("Salva Impostazioni"));
    QCOMPARE(d.findChild<QPushButton*>("Command2")->text(), QString("Annulla"));
    QCOMPARE(d.findChild<QPushButton*>("Command3")->text(), QString("Configura Tasti"));
}

// Each box, clicked once on a file that holds another value, stores its own.
void DialogsTest::clicksStoreTheirValues_data() {
    // The columns must be added in the order in which row streams its values.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("before");   // the settings file when the dialog opens
    QTest::addColumn<QString>("after");    // the file after the click and a save
    using Edit = std::function<void(GameSettings&)>;
    // Edits a fresh copy of the defaults, so a row names only what differs from them.
    auto file = [](const Edit& edit) {
        GameSettings s = DefaultGameSettings();
        edit(s);
        return QString::fromStdString(FormatGameSettings(s));
    };
    // before and after both start from the defaults, not from each other. An empty edit for after
    // means that the click has to bring the field back to its default.
    auto row = [&](const char* name, const char* box, const Edit& before, const Edit& after) {
        QTest::newRow(name) << box << file(before) << file(after);
    };
    auto res = [](int16_t w, int16_t h) {
        // The sizes are captured by value, because the returned lambda runs after res has ended.
        return [w, h](GameSettings& s) {
            s.widthOffset = w;
            s.heightOffset = h;
        };
    };
    // The offsets are the resolution less 1024 x 768: 640 - 1024 = -384 and 480 - 768 = -288. The
    // start of 100 and 50 fits none of the four boxes, so each click has to change something.
    row("640x480", "Check1", res(100, 50), res(-384, -288));
    row("800x600", "Check2", res(100, 50), res(-224, -168));
    row("1024x768", "Check3", res(100, 50), res(0, 0));
    row("1280x1024", "Check4", res(100, 50), res(256, 256));
    // Check6 has no row here, since its click opens a message box; softwareShowsItsMessage covers
    // it.
    row(
        "hardware", "Check5", [](GameSettings& s) { s.hardwareDevice = false; }, [](GameSettings&) {});
    row(
        "16 bit", "Check10", [](GameSettings&) {}, [](GameSettings& s) { s.colorDepth32 = false; });
    row(
        "32 bit", "Check11", [](GameSettings& s) { s.colorDepth32 = false; }, [](GameSettings&) {});
    row(
        "AA on", "Check12", [](GameSettings&) {}, [](GameSettings& s) { s.antialiasing = true; });
    row(
        "AA off", "Check13", [](GameSettings& s) { s.antialiasing = true; }, [](GameSettings&) {});
    row(
        "no effects", "Check14", [](GameSettings&) {}, [](GameSettings& s) { s.effectsDisabled = true; });
    // The shadows are on by default, so a single click clears this box, while the same click on
    // Check14 sets its flag.
    row(
        "shadows off", "Check16", [](GameSettings&) {}, [](GameSettings& s) { s.volumetricShadows = false; });
    row(
        "audio low", "Check7", [](GameSettings& s) { s.audioQuality = 2; }, [](GameSettings&) {});
    row(
        "audio high", "Check8", [](GameSettings&) {}, [](GameSettings& s) { s.audioQuality = 1; });
    row(
        "no 3D audio", "Check9", [](GameSettings&) {}, [](GameSettings& s) { s.audio3DDisabled = true; });
}

void DialogsTest::clicksStoreTheirValues() {
    QFETCH(QString, box);
    QFETCH(QString, before);
    QFETCH(QString, after);
    Folder f(before.toStdString());
    Opzioni d(f.path());
    d.show();
    ClickBox(d.findChild<QCheckBox*>(box));
    QTest::mouseClick(d.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // The whole file is compared, so a click that also changed another setting would fail.
    QCOMPARE(QString::fromStdString(ReadAll(f.settingsFile())), after);
}

void DialogsTest::softwareShowsItsMessage() {
    Folder f;
    Opzioni d(f.path());
    d.show();
    QString text;
    // The lambda runs while the box is open, the only time its title and buttons can be read.
    AnswerNextBox(&text, [](QMessageBox* box) {
        QCOMPARE(box->windowTitle(), QString("Morvane"));
        QCOMPARE(box->buttons().size(), qsizetype(1));
        box->button(QMessageBox::Ok)->click();
    });
    QVERIFY(d.settings().hardwareDevice);
    ClickBox(d.findChild<QCheckBox*>("Check6"));
    // The click above returned only after the box had closed, so the text is already filled in.
    QCOMPARE(text, kSoftwareModeText);
    // QString counts UTF-16 units, so the accented letter is one, although it takes two bytes in
    // the literals below.
    QCOMPARE(text.size(), qsizetype(246));
    QVERIFY(text.contains("nel caso" + QString(69, ' ') + "sia impossibile"));
    // The blank after \xA0 also ends the hex escape, which would otherwise take in any hex digit
    // that followed.
    QVERIFY(text.startsWith(QString::fromUtf8("Abilitando la modalit\xC3\xA0 software")));
    QVERIFY(text.endsWith(QString::fromUtf8("attivare la modalit\xC3\xA0 Hardware")));
    QVERIFY(!d.settings().hardwareDevice);
    QVERIFY(!d.findChild<QCheckBox*>("Check5")->isChecked());
}

void DialogsTest::boxesShowTheFileAndActAsOneChoice() {
    // The values are chosen to tick the boxes that the defaults leave clear, so a dialog that
    // ignored the file would fail.
    GameSettings s;
    s.widthOffset = -384;
    s.heightOffset = -288;
    s.colorDepth32 = false;
    s.hardwareDevice = false;
    s.antialiasing = true;
    s.viewDistance = 7;
    s.audioQuality = 1;
    s.effectsDisabled = true;
    s.audio3DDisabled = true;
    s.volumetricShadows = false;
    Folder f(FormatGameSettings(s));
    Opzioni d(f.path());
    d.show();
    auto ticked = [&](const char* n) { return d.findChild<QCheckBox*>(n)->isChecked(); };
    QStringList on;
    for (QCheckBox* b : d.findChildren<QCheckBox*>())
        if (b->isChecked()) on << b->objectName();
    // This is text order, so Check10 comes before Check6 in the expected list.
    on.sort();
    // Check16 is missing because volumetricShadows is false; every other setting here shows as one
    // tick.
    QCOMPARE(on, QStringList({"Check1", "Check10", "Check12", "Check14", "Check6", "Check8", "Check9"}));
    QCOMPARE(d.findChild<QSlider*>("Slider1")->value(), 7);
    // Four resolution boxes act as one choice: ticking this one has to clear Check1.
    ClickBox(d.findChild<QCheckBox*>("Check4"));
    QVERIFY(ticked("Check4"));
    QVERIFY(!ticked("Check1"));
    ClickBox(d.findChild<QCheckBox*>("Check4"));   // a second click keeps the one choice
    QVERIFY(ticked("Check4"));
    QCOMPARE(d.settings().widthOffset, int16_t(256));
    ClickBox(d.findChild<QCheckBox*>("Check14"));   // and a flag can be turned off again
    QVERIFY(!d.settings().effectsDisabled);
    // The file had the shadows off, so this click turns them on.
    ClickBox(d.findChild<QCheckBox*>("Check16"));
    QVERIFY(d.settings().volumetricShadows);
    ClickBox(d.findChild<QCheckBox*>("Check9"));
    QVERIFY(!d.settings().audio3DDisabled);
}

void DialogsTest::sliderEnds() {
    Folder f;
    Opzioni d(f.path());
    d.show();
    auto* s = d.findChild<QSlider*>("Slider1");
    s->setFocus();
    QTest::keyClick(s, Qt::Key_Home);
    QCOMPARE(s->value(), 0);
    // The slider goes down to 0, but the stored distance stops at 1.
    QCOMPARE(d.settings().viewDistance, int16_t(1));
    QTest::keyClick(s, Qt::Key_End);
    QCOMPARE(d.settings().viewDistance, int16_t(10));
    // One page step down from 10 is 10 - 5 = 5.
    QTest::keyClick(s, Qt::Key_PageDown);
    QCOMPARE(d.settings().viewDistance, int16_t(5));
}

void DialogsTest::openAndSaveWritesBackWhatWasRead() {
    // Values no control offers survive: they are only shown, never stored, unless changed.
    Folder f("  100 \r\n 50\r\nTRUE\r\n0\r\n-1\r\n 50 \r\n 2 \r\ntrue\r\nFalse\r\n1\r\nextra\r\n");
    // Parsed before the save, as the save overwrites the file.
    const GameSettings read = ParseGameSettings(ReadAll(f.settingsFile()), "f");
    Opzioni d(f.path());
    d.show();
    QTest::mouseClick(d.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(ReadAll(f.settingsFile()), FormatGameSettings(read));
    // The numbers keep their values while the form is made uniform: one blank on each side, and
    // True or False for the mixed spellings, so 0 becomes False and -1 and 1 become True. The
    // eleventh line is dropped.
    QCOMPARE(ReadAll(f.settingsFile()), std::string(" 100 \r\n 50 \r\nTrue\r\nFalse\r\nTrue\r\n 50 \r\n 2 \r\n"
                                                    "True\r\nFalse\r\nTrue\r\n"));
}

void DialogsTest::cancelWritesNothing() {
    Folder f;
    const std::string before = ReadAll(f.settingsFile());
    Opzioni d(f.path());
    d.show();
    // Makes a change first, so that there is something Command2 must not write.
    ClickBox(d.findChild<QCheckBox*>("Check4"));
    QTest::mouseClick(d.findChild<QPushButton*>("Command2"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(!d.isVisible());
    QCOMPARE(ReadAll(f.settingsFile()), before);
}

void DialogsTest::badSettingsFileNamesFileAndLine() {
    // The sixth line holds 40000, more than the 32767 that fits an int16_t.
    Folder f("0\r\n0\r\nTrue\r\nTrue\r\nFalse\r\n40000\r\n0\r\nFalse\r\nFalse\r\nFalse\r\n");
    try {
        // The file is read in the constructor, so the error comes from there and no dialog exists
        // afterwards.
        Opzioni d(f.path());
        QFAIL("no error");
    } catch (const SettingsError& e) {
        const QString why = e.what();
        QVERIFY2(why.contains("ImpGrafiche.txt line 6: overflow"), e.what());
    }
}

void DialogsTest::aFailedSaveKeepsTheDialogOpen() {
    Folder f;
    Opzioni d(f.path());
    d.show();
    // The Save folder becomes a file after the dialog opened: nothing can be written there.
    QVERIFY(QDir(f.dir.path() + "/Save").removeRecursively());
    // With a plain file in the folder's place, a path below it cannot be opened by any user, which
    // changed permissions would not ensure.
    WriteAll(f.dir.path() + "/Save", "not a folder");
    QTest::mouseClick(d.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(d.isVisible());
    // Rejected is also the result of a dialog that has not been closed yet, so it is the
    // visibility check that shows the dialog stayed open.
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void DialogsTest::keyDialogCaptionsAndDefaults() {
    Folder f;
    Tasti d(f.path());
    QCOMPARE(d.windowTitle(), QString("Morvane - Configurazione Tasti"));
    QStringList labels;
    for (QLabel* l : d.findChildren<QLabel*>()) labels << l->text();
    QVERIFY(labels.contains("TASTIERA:"));
    QVERIFY(labels.contains("MOUSE:"));
    // Each row holds the label's object name, its caption, the edit field's object name and the
    // text shown in it.
    const char* rows[][4] = {
        {"Label2", "Avanti:", "Text1", "UP"},
        {"Label3", "Indietro:", "Text2", "DOWN"},
        {"Label4", "Strafe a Sinistra:", "Text3", "LEFT"},
        {"Label5", "Strafe a Destra:", "Text4", "RIGHT"},
        {"Label6", "Salta:", "Text5", "CTRL"},
        {"Label7", "Pausa:", "Text6", "P"},
        {"Label12", "Salva Partita:", "Text7", "F5"},
        {"Label13", "Carica Partita:", "Text8", "F8"},
        {"Label9", "Fuoco Arma Destra", "Text9", "Tasto Sinistro"},
        {"Label10", "Fuoco Arma Sinistra", "Text10", "Tasto Destro"},
        {"Label11", "Bullet Time:", "Text11", "Tasto Rotella"},
    };
    for (auto& r : rows) {
        QCOMPARE(d.findChild<QLabel*>(r[0])->text(), QString(r[1]));
        QCOMPARE(d.findChild<QLineEdit*>(r[2])->text(), QString(r[3]));
    }
    QCOMPARE(d.findChild<QPushButton*>("Command1")->text(), QString("Salva Impostazioni"));
    // The bindings are compared through their file text, which covers what would be saved.
    QCOMPARE(FormatKeyBindings(d.bindings()), FormatKeyBindings(DefaultKeyBindings()));
}

void DialogsTest::twoKeysBindTheLowerAndShowTheLaterName() {
    Folder f;
    Tasti d(f.path());
    d.show();
    auto* label = d.findChild<QLabel*>("Label2");
    // Taken before the click, as the label changes colour from the question on.
    const QColor normal = Background(label);
    QString question;
    QColor during;
    // Capturing by reference works because the box opens and closes inside the mouseClick below,
    // while these locals are still alive.
    AnswerNextBox(&question, [&](QMessageBox* box) {
        during = Background(label);
        box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(question, QString("Modificare il tasto associato all'azione?"));
    QCOMPARE(during, QColor(192, 0, 0));
    QVERIFY(d.capturing());
    QCOMPARE(Background(label), QColor(192, 0, 0));
    // Q stays down while A is pressed, so two keys are held when the first release comes.
    Key(&d, QEvent::KeyPress, Qt::Key_Q, kXkbQ);
    Key(&d, QEvent::KeyPress, Qt::Key_A, kXkbA);
    QVERIFY(d.capturing());   // nothing is bound while keys go down
    // The first release ends the capture and decides the binding, even though A is still down.
    Key(&d, QEvent::KeyRelease, Qt::Key_Q, kXkbQ);
    QVERIFY(!d.capturing());
    // The XKB code less 8 gives 16 for Q and 30 for A, and the lower one is bound. The field
    // nevertheless shows the name of A, so binding and text differ here.
    QCOMPARE(d.bindings().forwardKey, uint8_t(16));
    QCOMPARE(d.findChild<QLineEdit*>("Text1")->text(), QString("a"));
    QCOMPARE(Background(label), normal);
    Key(&d, QEvent::KeyRelease, Qt::Key_A, kXkbA);   // the other key's release binds nothing
    QCOMPARE(d.bindings().forwardKey, uint8_t(16));
}

void DialogsTest::keyWithoutNameBindsAndKeepsTheText() {
    Folder f;
    Tasti d(f.path());
    d.show();
    AnswerNextBox(nullptr);
    QTest::mouseClick(d.findChild<QLabel*>("Label6"), Qt::LeftButton);
    Key(&d, QEvent::KeyPress, Qt::Key_Space, kXkbSpace);
    Key(&d, QEvent::KeyRelease, Qt::Key_Space, kXkbSpace);
    // XKB 65 less 8 is 57. The binding changes although the field keeps its old text, so the text
    // alone does not tell which key is bound.
    QCOMPARE(d.bindings().jumpKey, uint8_t(57));
    QCOMPARE(d.findChild<QLineEdit*>("Text5")->text(), QString("CTRL"));
}

void DialogsTest::mouseCapture() {
    Folder f;
    Tasti d(f.path());
    d.show();
    AnswerNextBox(nullptr);
    QTest::mouseClick(d.findChild<QLabel*>("Label9"), Qt::LeftButton);
    QVERIFY(d.capturing());
    Key(&d, QEvent::KeyPress, Qt::Key_Q, kXkbQ);   // keys do not answer a mouse row
    Key(&d, QEvent::KeyRelease, Qt::Key_Q, kXkbQ);
    QVERIFY(d.capturing());
    Button(&d, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
    // As with keys, the button is bound on its release and not on its press.
    Button(&d, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
    QVERIFY(!d.capturing());
    QCOMPARE(d.bindings().fireRightButton, uint8_t(1));
    QCOMPARE(d.findChild<QLineEdit*>("Text9")->text(), QString("Tasto Destro"));

    AnswerNextBox(nullptr);
    QTest::mouseClick(d.findChild<QLabel*>("Label11"), Qt::LeftButton);
    Button(&d, QEvent::MouseButtonPress, Qt::BackButton, Qt::BackButton);
    // The second press reports both buttons as held, since Back has not been released.
    Button(&d, QEvent::MouseButtonPress, Qt::MiddleButton, Qt::BackButton | Qt::MiddleButton);
    Button(&d, QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::BackButton);
    // Middle is bound although Back went down first, while the field shows a text other than the
    // \"Tasto Rotella\" it starts with. This is the mouse form of the two-key case.
    QCOMPARE(d.bindings().bulletTimeButton, uint8_t(2));
    QCOMPARE(d.findChild<QLineEdit*>("Text11")->text(), QString("Mouse Scrool"));
}

void DialogsTest::captureIgnoresTheKeyThatAnsweredTheQuestion() {
    Folder f;
    Tasti d(f.path());
    d.show();
    // Enter answers the question on its way down; its release reaches the dialog.
    AnswerNextBox(nullptr, [](QMessageBox* box) { Key(box, QEvent::KeyPress, Qt::Key_Return, kXkbReturn); });
    QTest::mouseClick(d.findChild<QLabel*>("Label3"), Qt::LeftButton);
    QVERIFY(d.capturing());
    // The capture saw no press of this key, so its release must not count. Otherwise Enter, code
    // 28, would be bound at once.
    Key(&d, QEvent::KeyRelease, Qt::Key_Return, kXkbReturn);
    QVERIFY(d.capturing());
    // 208 is the default for this row, so nothing has been bound so far.
    QCOMPARE(d.bindings().backKey, uint8_t(208));
    Key(&d, QEvent::KeyPress, Qt::Key_Q, kXkbQ);
    Key(&d, QEvent::KeyRelease, Qt::Key_Q, kXkbQ);
    // The capture is still usable after the ignored release: a full press and release of Q binds
    // 16.
    QCOMPARE(d.bindings().backKey, uint8_t(16));
    QCOMPARE(d.findChild<QLineEdit*>("Text2")->text(), QString("q"));
}

void DialogsTest::escapeCancelsAndClicksDoNotLeak() {
    Folder f;
    // The text is not a valid key file, so any save would show as a change. The dialog has to open
    // in spite of it.
    WriteAll(f.keysFile(), "junk");
    Tasti d(f.path());
    d.show();
    AnswerNextBox(nullptr);
    QTest::mouseClick(d.findChild<QLabel*>("Label7"), Qt::LeftButton);
    // A click on the save button while a key is awaited does not save.
    QTest::mouseClick(d.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(ReadAll(f.keysFile()), std::string("junk"));
    QVERIFY(d.isVisible());
    // Escape acts on the press and ends only the capture. A QDialog normally closes on this key,
    // so the dialog has to take it first.
    Key(&d, QEvent::KeyPress, Qt::Key_Escape, kXkbEscape);
    QVERIFY(!d.capturing());
    QVERIFY(d.isVisible());
    // 25 is the default key, P, so the cancel left the binding alone.
    QCOMPARE(d.bindings().pauseKey, uint8_t(25));
    // Label2 was never clicked, so it serves as the sample of the normal colour.
    QCOMPARE(Background(d.findChild<QLabel*>("Label7")), Background(d.findChild<QLabel*>("Label2")));
}

void DialogsTest::keyDialogSaveWritesTheDefaults() {
    Folder f;
    WriteAll(f.keysFile(),
             " 17 \r\n 31 \r\n 30 \r\n 32 \r\n 57 \r\n 1 \r\n 0 \r\n 3 \r\n 19 \r\n 64 \r\n 65 \r\n");
    // Every line of the file differs from the default for that line, so the save below can only
    // match if the dialog starts from the defaults and not from the file.
    Tasti d(f.path());
    d.show();
    QTest::mouseClick(d.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(ReadAll(f.keysFile()), std::string(" 200 \r\n 208 \r\n 203 \r\n 205 \r\n 157 \r\n 0 \r\n 1 \r\n"
                                                " 2 \r\n 25 \r\n 63 \r\n 66 \r\n"));
}

void DialogsTest::configureKeysAndBackKeepsTheChoices() {
    Folder f;
    Opzioni d(f.path());
    d.show();
    ClickBox(d.findChild<QCheckBox*>("Check2"));
    QTest::mouseClick(d.findChild<QPushButton*>("Command3"), Qt::LeftButton);
    QVERIFY(!d.isVisible());
    // A QPointer turns null when its object is deleted, which the check further down relies on.
    QPointer<Tasti> keys = d.keyDialog();
    QVERIFY(keys && keys->isVisible());
    QCOMPARE(ReadAll(f.settingsFile()), FormatGameSettings(DefaultGameSettings()));   // nothing saved yet
    QTest::mouseClick(keys->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(d.isVisible());
    QCOMPARE(ReadAll(f.keysFile()), FormatKeyBindings(DefaultKeyBindings()));
    // The deletion needs the event loop, so this keeps processing events until the pointer is null
    // or the time runs out.
    QTRY_VERIFY(!keys);   // deleted once closed
    QVERIFY(d.findChild<QCheckBox*>("Check2")->isChecked());
    QTest::mouseClick(d.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    // The tick on Check2 was made before the key dialog opened; 800 - 1024 = -224 shows that it
    // reached the file.
    QCOMPARE(ParseGameSettings(ReadAll(f.settingsFile()), "f").widthOffset, int16_t(-224));
}

void DialogsTest::xkbKeysMapLikeTheGame() {
    // For the main block the result is the XKB code less 8, as 24 gives 16. The extended keys do
    // not follow that: 105 gives 157 and 111 gives 200. Codes 0, 7 and 255 have no key and give 0.
    const std::pair<quint32, int> cases[] = {
        {24, 16},   {38, 30},   {65, 57}, {36, 28}, {9, 1},   {105, 157}, {37, 29}, {111, 200},
        {104, 156}, {108, 184}, {94, 86}, {49, 41}, {51, 43}, {0, 0},     {7, 0},   {255, 0},
    };
    // The cast makes both sides int, as QCOMPARE wants the same type on each.
    for (auto [xkb, dik] : cases) QCOMPARE(int(DikFromXkbKeycode(xkb)), dik);
    // Every key the game can read can be bound in the dialog.
    std::set<int> game, dialog;
    // Walks the whole range of SDL scancodes. A result of 0 means no key and is left out of the
    // set.
    for (int sc = 0; sc < 512; ++sc)
        if (uint8_t d = DikFromScancode(sc)) game.insert(d);
    for (quint32 k = 0; k < 256; ++k)
        if (uint8_t d = DikFromXkbKeycode(k)) dialog.insert(d);
    // Equality works in both directions: the dialog also offers no key that the game could not
    // read.
    QCOMPARE(dialog, game);
}

void DialogsTest::qtBoxRefusesWhereNobodyCanClick() {
    // The slot depends on a run with the offscreen platform. On another one it stops here, before
    // a box could open and wait for a click.
    QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
    QVERIFY(!ShowQtMessageBox("TarnixEngine", "cannot open \\Meshes\\Livello.x"));
    QVERIFY(!QtDisplayAvailable());
}

// Supplies main with a QApplication, which the widgets need. The .moc file has to be included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
