// TForm2: the property dialog of an event (delay, program, parameters).
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orlavec {

class TMaskEdit;

// What a trial run hands its program besides the event: the values a fired event would.
struct TTrialValues {
    int Level = 0; // the meter now
    int Threshold = 0;
    QString Device;
};

// The modal dialog that edits one event's action: the delay, the program or command line,
// and its parameters. Ends with 1 for Ok and 2 for Cancel or the close box.
class TForm2 final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kModalOk = 1;
    static constexpr int kModalCancel = 2;

    explicit TForm2(QWidget* parent = nullptr);

    // The three texts, written by the caller before the dialog shows and read after it; the
    // dialog never checks, converts or trims them. The delay reads with a space for each
    // empty position of its field.
    QString DelaiText() const;
    void SetDelaiText(const QString& text);
    QString ProgramText() const;
    void SetProgramText(const QString& text);
    QString ParametersText() const;
    void SetParametersText(const QString& text);

    // The event whose action is edited, "High" or "Down", for the trial run's ORLAVEC_EVENT.
    void SetTrialEvent(const char* event) { FTrialEvent = event; }
    // Where the trial run reads the level, threshold and input at the moment it runs.
    void SetTrialValues(std::function<TTrialValues()> source) { FTrialValues = std::move(source); }

    QGroupBox* GroupBox2;     // "Delai": the delay
    QFrame* Bevel2;           // the frame around Image2
    QLabel* Image2;           // the picture of the wait
    QLabel* Label3;           // "Wait for :"
    TMaskEdit* MaskEdit1;     // the delay, as a time span text
    QGroupBox* GroupBox1;     // "Execute": the program and its parameters
    QFrame* Bevel1;           // the frame around Image1
    QLabel* Image1;           // the program's icon; a double-click runs the program once
    QLabel* Label1;           // "Program or command line :"
    QLineEdit* Edit1;         // the program or command line
    QPushButton* Button4;     // "...": picks the program with OpenDialog1
    QLabel* Label2;           // "Parameters :"
    QLineEdit* Edit2;         // the program's parameters
    QPushButton* Button1;     // "Ok"
    QPushButton* Button2;     // "Cancel"
    QFileDialog* OpenDialog1; // the file dialog of Button4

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

    const char* FTrialEvent = "High";
    std::function<TTrialValues()> FTrialValues;
};

} // namespace orlavec
