#include "window/form1.h"

#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTextCursor>
#include <QTimer>

#include "window/dialogs.h"

Form1::Form1(velkor::Dialogs* dialogs, QWidget* parent) : QMainWindow(parent) {
    if (dialogs) {
        dialogs_ = dialogs;
    } else {
        owned_dialogs_ = std::make_unique<velkor::QtDialogs>(this);
        dialogs_ = owned_dialogs_.get();
    }
    InitializeComponent();
    // The working set takes its initial values (the white timeline image of the timeline view's
    // size, the five ROI colours) when it is constructed, before this body runs.
}

Form1::~Form1() = default;

void Form1::InitializeComponent() {
    setWindowTitle(QStringLiteral("Velkor v3.7, Ostery, Japan"));
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);

    createMenu();
    createControls();
    arrangeControls();

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setInterval(50);

    connectEvents();
    setFixedSize(1150, 695);
}

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!loaded_) Form1_Load();
}

// Runs once before the window is first shown; a caller that ran it already (a test driving the
// window unshown) is not run again on show.
void Form1::Form1_Load() {
    loaded_ = true;
    textToLog(lang(QStringLiteral("・動画ファイルを読み込んでください.\n"),
                   QStringLiteral("・Load a video file\n")));
    tb_exp_date->setEnabled(true);
    tb_exp_date->setText(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
}

void Form1::textToLog(const QString& line) {
    QTextCursor cursor = log_viewer->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n") + line);
    log_viewer->setTextCursor(cursor);
    log_viewer->ensureCursorVisible();
}

QString Form1::lang(const QString& ja, const QString& en) const {
    return englishToolStripMenuItem->isChecked() ? en : ja;
}
