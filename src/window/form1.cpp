#include "window/form1.h"

#include <QDate>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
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

namespace {

// The window's own icon, drawn rather than shipped as a file: a dark fish seen from above on the
// light water of a tank.
QIcon fishIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(80, 72, 64), 4));
    p.setBrush(QColor(214, 206, 196));
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(22, 32), 10, 9);
    p.drawPolygon(QPolygonF({QPointF(28, 25), QPointF(52, 30), QPointF(52, 34), QPointF(28, 39)}));
    return QIcon(pixmap);
}

}  // namespace

void Form1::InitializeComponent() {
    setWindowTitle(QStringLiteral("Velkor v3.7, Ostery, Japan"));
    setWindowIcon(fishIcon());
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);

    createMenu();
    createControls();
    arrangeControls();
    createJointsControls();
    createMeasuresControls();
    createWellsControls();

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setInterval(50);

    connectEvents();
    connectSettingsLoad();
    setUpResizingAndKeys();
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
