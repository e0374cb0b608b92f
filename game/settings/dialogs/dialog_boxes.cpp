/*
 * Shows modal Qt boxes through exec(), which returns once the box is closed; the error variant
 * prints before it asks MessageBoxesWanted(), so the early return cannot lose the text.
 */
#include "game/settings/dialogs/dialog_boxes.h"
#include <QMessageBox>
#include <cstdio>
#include "platform/sys/system.h"

const QString kProgramTitle = QStringLiteral("Morvane");

void ShowOkBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

void ShowErrorBox(QWidget* parent, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kProgramTitle.toUtf8().constData(), text.toUtf8().constData());
    if (!MessageBoxesWanted()) return;
    QMessageBox box(QMessageBox::Critical, kProgramTitle, text, QMessageBox::Ok, parent);
    box.exec();
}
