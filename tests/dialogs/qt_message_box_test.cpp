// The Qt message box the game falls back on, on a real X display (Xvfb in the tests).
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include "platform/sys/qt/qt_message_box.h"

// Opens the box on a real display and answers it from a timer that runs inside the box's own modal
// loop. What the timer read is compared after the box has closed.
class QtMessageBoxTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheTextUnderTheTitleAndWaitsForOk() {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        // Queued first, because the call below blocks until OK is clicked.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = int(box->buttons().size());
            box->button(QMessageBox::Ok)->click();
        });
        QVERIFY(ShowQtMessageBox("TarnixEngine", "cannot open \\Meshes\\Livello.x: No such file"));
        QCOMPARE(title, QString("TarnixEngine"));
        QCOMPARE(text, QString("cannot open \\Meshes\\Livello.x: No such file"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, 1);
    }
};

int main(int argc, char** argv) {
    // Checked before the QApplication is built, as that ends the process when it cannot reach a
    // display.
    if (!std::getenv("DISPLAY")) {
        std::puts("SKIP: needs an X display");
        // 77 is the exit code that test runners such as Automake's count as skipped.
        return 77;
    }
    QApplication app(argc, argv);
    QtMessageBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qt_message_box_test.moc"
