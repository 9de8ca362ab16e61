// TForm2: the property dialog of an event (delay, program, parameters).
#pragma once

#include <QDialog>

class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orlavec {

class TMaskEdit;

// The modal dialog that edits one event's action: the delay, the program or command line,
// and its parameters. Ends with 1 for Ok and 2 for Cancel or the close box.
class TForm2 final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kModalOk = 1;
    static constexpr int kModalCancel = 2;

    explicit TForm2(QWidget* parent = nullptr);

    // The delay field's text as the caller reads it: every empty position is a space.
    QString DelaiText() const;
    void SetDelaiText(const QString& text);

    QGroupBox* GroupBox2;
    QFrame* Bevel2;
    QLabel* Image2;
    QLabel* Label3;
    TMaskEdit* MaskEdit1;
    QGroupBox* GroupBox1;
    QFrame* Bevel1;
    QLabel* Image1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button4;
    QLabel* Label2;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;
    QFileDialog* OpenDialog1;

    // The close box, and anything else that rejects, counts as Cancel.
    void reject() override;

signals:
    // Image1 has been refreshed from Edit1's text (with or without an icon).
    void ProgramIconRefreshed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Returns whether the key was used.
    bool MaskEdit1KeyDown(int key);
    void Edit1Change();
    void Button4Click();
    void Image1DblClick();
    void Button1Click();
    void Button2Click();
    void OpenDialog1FilterSelected(const QString& filter);
};

} // namespace orlavec
