// ShowWaveErrorBox: the wave input component's messages as a modal box, for programs with windows.
#include "audio/WaveInput.h"

#include <QApplication>
#include <QMessageBox>

namespace orlavec {

// Kept apart from the component so that a program without windows does not load the window
// system's libraries.
void ShowWaveErrorBox(const QString& text) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        PrintWaveError(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Error"), text, QMessageBox::Ok);
    box.exec();
}

} // namespace orlavec
