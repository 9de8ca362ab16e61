// TBoxWatcher: answers the message boxes that widget tests make the program show.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

namespace orlavec::test {

// Answers the next message box with OK once it shows, and keeps what it said. It looks for
// a box only while it lives.
struct TBoxWatcher {
    QString Caption;
    QString Text;
    QObject Guard;
    void Arm() {
        QTimer::singleShot(0, &Guard, [this] { Poll(); });
    }
    void Poll() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            Caption = box->windowTitle();
            Text = box->text();
            box->accept();
            return;
        }
        QTimer::singleShot(10, &Guard, [this] { Poll(); });
    }
};

} // namespace orlavec::test
