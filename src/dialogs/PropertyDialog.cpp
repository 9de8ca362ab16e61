// TForm2: the property dialog of an event (delay, program, parameters).
#include "dialogs/PropertyDialog.h"

#include "controls/DesignFont.h"
#include "core/TimeSpan.h"
#include "dialogs/MaskEdit.h"
#include "dialogs/ProgramIcon.h"
#include "platform/Launcher.h"
#include "resources/Pictures.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>

namespace orlavec {

namespace {

// Programs here carry no extension: the first entry lists the files we may execute.
const QString kExecutableFilter = QStringLiteral("Excecutable File (*)");
const QString kAllFilter = QStringLiteral("Tout (*)");

// Directories are listed whatever the name filter says, and only "." is left out, so ".." stays
// available for going up.
constexpr QDir::Filters kListed = QDir::AllDirs | QDir::Files | QDir::NoDot;

// The executables entry, over the dialog's own list of every file. The file system model's
// own executable filter goes by file details it gathers in the background: until they are in,
// it hides files it knows nothing of yet, and switching filters can leave it showing none.
// This asks each file itself, and is asked again whenever the list changes.
class TExecutablesFilter final : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Refilters only on a real change, because invalidateFilter() makes the proxy ask about its
    // rows again.
    void SetExecutablesOnly(bool only) {
        if (only != FExecutablesOnly) {
            FExecutablesOnly = only;
            invalidateFilter();
        }
    }

protected:
    // The row and parent belong to the source model, so they can be turned into a file there
    // without mapping. Directories pass in either mode; otherwise the user could not browse down
    // to a program. With a source that is not a file system model, nothing is hidden.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!FExecutablesOnly || files == nullptr) {
            return true;
        }
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }

private:
    // Starts as true to agree with the name filter that the dialog selects first.
    bool FExecutablesOnly = true;
};

// The outer size is 34 pixels so that a one-pixel line fits around a 32-pixel image: with the
// bevel at 10, 22 the image goes at 11, 23.
QFrame* MakeBevel(QWidget* parent, int left, int top) {
    auto* bevel = new QFrame(parent);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setLineWidth(1);
    bevel->setGeometry(left, top, 34, 34);
    return bevel;
}

QLabel* MakeImage(QWidget* parent, int left, int top) {
    auto* image = new QLabel(parent);
    image->setGeometry(left, top, 32, 32);
    image->setAlignment(Qt::AlignCenter);
    return image;
}

// No layout manages these labels, so each one is sized to its text here, in the font it inherits
// from its parent.
QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, const QRect& bounds) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(bounds);
    // No button answers Enter from an edit field; keyPressEvent lets Enter press the
    // button that has the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Property"));
    setWindowIcon(PropertyIcon());
    // Must come before the children are made: they inherit this font, and MakeLabel measures its
    // text with it at once.
    setFont(DesignFont());
    setFixedSize(286, 215);
    move(336, 144);

    GroupBox2 = new QGroupBox(QStringLiteral("Delai"), this);
    GroupBox2->setGeometry(0, 0, 286, 66);
    Bevel2 = MakeBevel(GroupBox2, 10, 22);
    Image2 = MakeImage(GroupBox2, 11, 23);
    Image2->setPixmap(WaitIcon().pixmap(32, 32));
    Label3 = MakeLabel(GroupBox2, QStringLiteral("Wait for :"), 50, 20);
    MaskEdit1 = new TMaskEdit(GroupBox2);
    MaskEdit1->setGeometry(51, 35, 95, 21);
    // The mask has to be set before the text, because SetText() uses its positions. It translates
    // to 09\h99m99s999ms with '_' for blanks: the 'h' is quoted since it means something to Qt,
    // and the first digit is optional. That makes 14 positions, the length of 00h00m00s000ms. The
    // part after the ';' does not start with '0', so the letters stay in the text that Text()
    // returns.
    MaskEdit1->SetEditMask(QStringLiteral("!90h00m00s000ms;_"));
    MaskEdit1->setMaxLength(14);
    MaskEdit1->SetText(QStringLiteral("00h00m00s000ms"));

    GroupBox1 = new QGroupBox(QStringLiteral("Execute"), this);
    GroupBox1->setGeometry(0, 66, 286, 111);
    Bevel1 = MakeBevel(GroupBox1, 10, 22);
    Image1 = MakeImage(GroupBox1, 11, 23);
    Label1 = MakeLabel(GroupBox1, QStringLiteral("Program or command line :"), 50, 20);
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setGeometry(50, 35, 191, 21);
    Button4 = MakeButton(GroupBox1, QStringLiteral("..."), QRect(250, 35, 26, 21));
    Label2 = MakeLabel(GroupBox1, QStringLiteral("Parameters :"), 50, 65);
    Edit2 = new QLineEdit(GroupBox1);
    Edit2->setGeometry(50, 80, 226, 21);

    Button1 = MakeButton(this, QStringLiteral("Ok"), QRect(125, 185, 75, 25));
    Button2 = MakeButton(this, QStringLiteral("Cancel"), QRect(205, 185, 75, 25));

    OpenDialog1 = new QFileDialog(this);
    // Qt's own dialog: the desktop's native one would not apply the executables filter.
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setFilter(kListed);
    // Both name filters match every file name, so this proxy is what tells them apart. The dialog
    // is its parent and deletes it.
    OpenDialog1->setProxyModel(new TExecutablesFilter(OpenDialog1));
    OpenDialog1->setNameFilters({kExecutableFilter, kAllFilter});
    OpenDialog1->selectNameFilter(kExecutableFilter);
    // The filterSelected signal is connected further down, so the proxy is told of the first
    // filter directly.
    OpenDialog1FilterSelected(kExecutableFilter);

    setTabOrder(Edit1, Button4);
    setTabOrder(Button4, Edit2);
    setTabOrder(Edit2, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, MaskEdit1);
    Edit1->setFocus();

    connect(Edit1, &QLineEdit::textChanged, this, &TForm2::Edit1Change);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(OpenDialog1, &QFileDialog::filterSelected, this, &TForm2::OpenDialog1FilterSelected);
    // The delay field's arrow keys and the icon's double-click are caught in eventFilter(), which
    // spares a subclass for either widget.
    MaskEdit1->installEventFilter(this);
    Image1->installEventFilter(this);

    // Comes after the connections on purpose: the change of text runs Edit1Change(), which gives
    // Image1 its first picture.
    Edit1->setText(QStringLiteral("Program"));
}

QString TForm2::DelaiText() const {
    return MaskEdit1->Text();
}

void TForm2::SetDelaiText(const QString& text) {
    MaskEdit1->SetText(text);
}

QString TForm2::ProgramText() const {
    return Edit1->text();
}

void TForm2::SetProgramText(const QString& text) {
    Edit1->setText(text);
}

QString TForm2::ParametersText() const {
    return Edit2->text();
}

void TForm2::SetParametersText(const QString& text) {
    Edit2->setText(text);
}

// The base class would end with QDialog::Rejected, which is 0, while callers are promised
// kModalCancel, which is 2.
void TForm2::reject() {
    done(kModalCancel);
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MaskEdit1 && event->type() == QEvent::KeyPress) {
        // Returning true stops the event here, so the field does not also act on an arrow key that
        // has been used. Other keys return false and are typed as usual.
        return MaskEdit1KeyDown(static_cast<QKeyEvent*>(event)->key());
    }
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
        Image1DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm2::keyPressEvent(QKeyEvent* event) {
    // Escape is bound to no button; it does not end the dialog either.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Enter is accepted even when no button has the focus, so pressing it in an edit field does
    // nothing and cannot confirm the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm2::MaskEdit1KeyDown(int key) {
    TStepKey step = TStepKey::Other;
    if (key == Qt::Key_Up) {
        step = TStepKey::Up;
    } else if (key == Qt::Key_Down) {
        step = TStepKey::Down;
    } else {
        return false;
    }
    // The field's text goes in at full width, with a space for each empty position, so the caret
    // index points at the same character in the text and on screen.
    const TStepResult result =
        StepTimeSpan(MaskEdit1->Text().toStdString(), MaskEdit1->SelStart(), step);
    MaskEdit1->SetText(QString::fromStdString(result.Text));
    // Set after the text, since replacing the text drops the selection. Selecting one character at
    // the caret makes SelStart() return that place on the next press, so repeated presses start
    // from the position that the last step returned.
    MaskEdit1->setSelection(result.Caret, 1);
    return true;
}

void TForm2::Edit1Change() {
    const QString text = Edit1->text();
    // With /home/u as the current directory, "ls" becomes /home/u/ls; if that is no file,
    // GetProgramIcon searches PATH for the last component, "ls". The whole text is taken as one
    // path, so parameters typed after the program become part of the file name. Empty text is
    // handled apart because it would resolve to the current directory, whose own name would then
    // be looked up in PATH.
    const QIcon icon =
        text.isEmpty() ? QIcon()
                       : GetProgramIcon(QDir::cleanPath(QDir::current().absoluteFilePath(text)));
    const QPixmap picture = icon.isNull() ? QPixmap() : icon.pixmap(32, 32);
    if (picture.isNull()) {
        Image1->clear();
    } else {
        Image1->setPixmap(picture);
    }
    emit ProgramIconRefreshed();
}

void TForm2::Button4Click() {
    OpenDialog1->selectFile(Edit1->text());
    if (OpenDialog1->exec() != QDialog::Accepted) {
        return;
    }
    const QStringList files = OpenDialog1->selectedFiles();
    if (!files.isEmpty()) {
        // Setting the text also refreshes the icon through Edit1Change(). Cancelling the file
        // dialog leaves the text as it was.
        Edit1->setText(QFileInfo(files.first()).absoluteFilePath());
    }
}

void TForm2::Image1DblClick() {
    const QString program = Edit1->text();
    if (program.isEmpty()) {
        return; // nothing to try
    }
    // Without a source the trial runs with level 0, threshold 0 and an empty device.
    const TTrialValues values = FTrialValues ? FTrialValues() : TTrialValues{};
    // Takes the texts as they stand in the fields, before any Ok, and does not use the delay.
    // FTrialEvent is a bare pointer, so the string given to SetTrialEvent() must still exist at
    // this point.
    const TLaunchRequest request{program.toStdString(), Edit2->text().toStdString(), FTrialEvent,
                                 values.Level, values.Threshold};
    const TLaunchOutcome outcome = LaunchEvent(request, values.Device);
    if (!outcome.Started) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"),
                        QString::fromStdString(NotStartedText(request.Program, outcome.Reason)),
                        QMessageBox::Ok, this);
        box.exec();
    }
}

void TForm2::Button1Click() {
    // A delay that does not convert would silently become no delay at all.
    if (!TryParseTimeSpan(DelaiText().toStdString())) {
        // Quotes displayText() so that the message shows the field as the user sees it, such as
        // 0_h00m05s000ms, where DelaiText() has a space for the '_'. The dialog stays open with
        // the whole delay selected for retyping.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"),
                        QStringLiteral("\"%1\" is not a delay: fill in every digit, as in "
                                       "00h00m05s000ms.")
                            .arg(MaskEdit1->displayText()),
                        QMessageBox::Ok, this);
        box.exec();
        MaskEdit1->setFocus();
        MaskEdit1->selectAll();
        return;
    }
    done(kModalOk);
}

void TForm2::Button2Click() {
    done(kModalCancel);
}

void TForm2::OpenDialog1FilterSelected(const QString& filter) {
    // TExecutablesFilter has no Q_OBJECT of its own, so qobject_cast cannot be used to recognise
    // it. The comparison needs the exact text given to setNameFilters(); any other filter shows
    // all files.
    if (auto* executables = dynamic_cast<TExecutablesFilter*>(OpenDialog1->proxyModel())) {
        executables->SetExecutablesOnly(filter == kExecutableFilter);
    }
}

} // namespace orlavec
