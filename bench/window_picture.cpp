// The picture of the window on a plate for the README: a generated real-like 24-well plate is
// loaded in the main window (drawn offscreen), its background made by the Auto button, its wells
// found by Detect wells, the fish size set on the first well, the tail tips followed, the plate
// tracked to its end and the window saved as a PNG showing one frame with its wells and larvae.
// Usage: bench_window_picture OUT.png [--frames N] [--frame N] [--size W H] [--video PATH] [--wells]
//        (default: frame 200 of 300, the window at 1150 x 695; --video keeps the plate video at PATH;
//        --wells shows the wells tab after finding the errors and computing the measures)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QThread>

#include "synth/real_plate_video.h"
#include "window/dialogs.h"
#include "window/form1.h"

namespace {

// Dialogs answered without a person: the open dialog gets the video, messages go to stderr and
// every question is answered No, so the run never waits on a modal box.
class PictureDialogs : public velkor::Dialogs {
public:
    QString video;
    QString getOpenFileName(const QString&) override { return video; }
    QString getSaveFileName(const QString&, const QString&) override { return {}; }
    QString getExistingDirectory() override { return {}; }
    void showMessage(const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool askYesNo(const QString&) override { return false; }
    void setClipboardText(const QString&) override {}
};

// Processes events until done() holds; false when a minute passes first.
template <typename Pred>
bool waitUntil(Pred done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Clicks a button as a user would; false (after saying which) when it cannot be clicked.
bool click(QPushButton* button) {
    if (!button->isEnabled()) {
        std::fprintf(stderr, "%s is disabled\n", qPrintable(button->objectName()));
        return false;
    }
    button->click();
    QCoreApplication::processEvents();
    return true;
}

// Opens the video in the main window, sets it up and tracks it through the buttons, and saves the
// window showing the frame as out; 0 when it did.
int drawWindow(PictureDialogs& dialogs, const std::string& out, int frame, int width, int height,
               bool wells) {
    Form1 f(&dialogs);
    f.Form1_Load();
    f.englishToolStripMenuItem_Click();
    f.resize(width, height);
    f.show();
    QCoreApplication::processEvents();

    f.b_loadvideofile_Click();
    if (!f.session.video.video_set) return 1;
    if (!click(f.b_autobackground) || !waitUntil([&] { return !f.buildingBackground(); })) return 1;
    if (!f.session.background.background_set) return 1;
    if (!click(f.b_detect_wells)) return 1;
    std::fprintf(stderr, "%zu wells\n", f.session.arenas.size());

    // The fish size on the first well, its threshold chosen by the Auto button.
    f.tab->setCurrentWidget(f.tab_tracking);
    if (!click(f.b_startsize) || !click(f.b_autosize) || !click(f.b_setsize)) return 1;
    f.cb_tailtip->setChecked(true);
    if (!click(f.b_track_exec) || !waitUntil([&] { return !f.view_state.tracking_now; })) return 1;

    if (wells) {
        if (!click(f.b_detecterror) || !click(f.b_exec_measures)) return 1;
        f.tab->setCurrentWidget(f.tab_wells);
    }
    // The slider moved to the frame as a user's drag moves it.
    f.trackBar->setValue(frame);
    f.trackBar_Scroll();
    QCoreApplication::processEvents();
    const QImage shot = f.grab().toImage();
    if (!shot.save(QString::fromStdString(out), "PNG", 0)) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return 1;
    }
    std::fprintf(stderr, "%s\n%s\n", out.c_str(), qPrintable(f.log_viewer->toPlainText()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, kept_video;
    int frames = 300, frame = 200, width = 1150, height = 695;
    bool understood = true, wells = false;
    for (int i = 1; i < argc && understood; ++i) {
        const std::string a = argv[i];
        if (a == "--frame" && i + 1 < argc) {
            frame = std::atoi(argv[++i]);
        } else if (a == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (a == "--size" && i + 2 < argc) {
            width = std::atoi(argv[++i]);
            height = std::atoi(argv[++i]);
        } else if (a == "--wells") {
            wells = true;
        } else if (a == "--video" && i + 1 < argc) {
            kept_video = argv[++i];
        } else if (out.empty() && a.rfind("--", 0) != 0) {
            out = a;
        } else {
            understood = false;
        }
    }
    if (!understood || out.empty()) {
        std::fprintf(
            stderr,
            "Usage: bench_window_picture OUT.png [--frames N] [--frame N] [--size W H] [--video PATH] "
            "[--wells]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velkor_window_picture";
    std::filesystem::create_directories(folder);
    const std::string video = kept_video.empty() ? (folder / "plate24.avi").string() : kept_video;
    velkor::RealPlateOptions options = velkor::realPlate24();
    options.frames = frames;
    if (!velkor::writeRealPlateVideo(video, options)) {
        std::fprintf(stderr, "could not write %s\n", video.c_str());
        return 1;
    }

    PictureDialogs dialogs;
    dialogs.video = QString::fromStdString(video);
    const int status = drawWindow(dialogs, out, frame, width, height, wells);
    // The window keeps its work beside the video; a kept plate is left as it was written.
    std::filesystem::remove(video + ".velkor-session");
    std::filesystem::remove(video + ".velkor-session.png");
    std::filesystem::remove_all(folder);
    return status;
}
