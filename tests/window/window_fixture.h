#pragma once

#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QAbstractButton>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include "support/test_video.h"
#include "synth/fish_video.h"
#include "workset/video_source.h"
#include "window/scripted_dialogs.h"
#include "window/form1.h"

// A window driven by tests: dialogs answered from lists, videos generated in a temporary folder.
struct WindowFixture {
    velkor::testing::TempDir dir;
    velkor::ScriptedDialogs scripted;
    velkor::ScriptedDialogs* dialogs = &scripted;  // outlives the window, which does not own it
    std::unique_ptr<Form1> form;

    WindowFixture() : form(std::make_unique<Form1>(dialogs)) { form->Form1_Load(); }

    // Loads path through the open dialog, as a user would.
    void load(const QString& path) {
        dialogs->openAnswers << path;
        form->b_loadvideofile_Click();
    }

    // Writes a numbered video of the given size into the temporary folder and loads it.
    QString loadNumberedVideo(int frames, int width = 320, int height = 240,
                              const std::string& name = "clip.avi") {
        const std::string path = dir.file(name);
        velkor::testing::writeNumberedVideo(path, frames, width, height);
        load(QString::fromStdString(path));
        return QString::fromStdString(path);
    }

    // The grey picture of the tank of options without the fish and without noise.
    static cv::Mat emptyTank(const velkor::FishVideoOptions& options) {
        return velkor::emptyTankGrey(options);
    }

    // Writes a synthetic fish video and loads it ready to track: the background (the empty tank)
    // and the fish size are set on the working set directly, since the run only reads them.
    velkor::FishVideo loadFishVideoReadyToTrack(const velkor::FishVideoOptions& options) {
        const std::string path = dir.file("fish.avi");
        velkor::FishVideo video;
        velkor::writeFishVideo(path, options, &video);
        load(QString::fromStdString(path));

        form->session.background.bcgdImg = emptyTank(options);
        form->session.background.background_set = true;
        for (const velkor::FishPose& p : video.truth)
            if (p.present) {
                form->session.arena().calibration.size_fish = p.area;
                break;
            }
        form->gb_tracking->setEnabled(true);
        return video;
    }

    // Moves the player to frame i as a user does: one key step on the slider from its neighbour.
    void showFrame(int i) {
        form->trackBar->setValue(i == 0 ? 1 : i - 1);
        QTest::keyClick(form->trackBar, i == 0 ? Qt::Key_Left : Qt::Key_Right);
        QCOMPARE(form->session.video.iframe_now, i);
    }

    // A user's road through the buttons once 320 × 240 frames are loaded (shown at twice their
    // size): background from the first, middle and last frames, the tank as the aquarium 300 mm
    // wide, size calibration on frame 0 at threshold 30, tracking to its end. Callers check
    // QTest::currentTestFailed() afterwards.
    void setUpAndTrackByButtons(const cv::Rect& tank) {
        Form1& f = *form;
        const int last = f.session.video.num_frames - 1;
        // Frames far apart, so the moving fish is voted away.
        const std::pair<int, QPushButton*> captures[] = {
            {0, f.b_1stimage}, {(last + 1) / 2, f.b_2ndimage}, {last, f.b_3rdimage}};
        for (const auto& [frame, button] : captures) {
            showFrame(frame);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QTest::mouseClick(f.b_createbackground, Qt::LeftButton);
        QVERIFY(f.session.background.background_set);

        QTest::mouseClick(f.b_set_boxarea, Qt::LeftButton);
        f.pictureBox_MouseDown(2 * tank.x, 2 * tank.y, Qt::LeftButton);
        f.pictureBox_MouseMove(2 * tank.br().x, 2 * tank.br().y, Qt::LeftButton);
        f.pictureBox_MouseUp(2 * tank.br().x, 2 * tank.br().y, Qt::LeftButton);
        QCOMPARE(f.session.arena().aquarium.aquabox, tank);
        f.textBox_boxarea_width->setText("300");
        QTest::keyClick(f.textBox_boxarea_width, Qt::Key_Return);
        QCOMPARE(f.session.arena().aquarium.boxarea_realsize.x, 300);

        // The threshold slider moved by the user.
        showFrame(0);
        QTest::mouseClick(f.b_startsize, Qt::LeftButton);
        f.trackBar_sizebinary->setValue(29);
        QTest::keyClick(f.trackBar_sizebinary, Qt::Key_Right);
        QCOMPARE(f.session.arena().calibration.bin_threshold, 30);
        QTest::mouseClick(f.b_setsize, Qt::LeftButton);
        QVERIFY(f.gb_tracking->isEnabled());
        QVERIFY(f.session.arena().calibration.size_fish > 0);

        QTest::mouseClick(f.b_track_exec, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !f.view_state.tracking_now; }));
        QVERIFY(log().endsWith("    トラッキングが完了しました"));
    }

    QString log() const { return form->log_viewer->toPlainText(); }

    // Processes events until done() holds or the time runs out; true when it held.
    template <typename Pred>
    static bool waitUntil(Pred done, int timeout_ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeout_ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(5);
        }
        return true;
    }
};

// Drags the local files or folders over the window and drops them; true when the window took
// the drag.
inline bool dropFiles(Form1& form, const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    return true;
}

// What the user sees as a control's text, read from the widget itself rather than through the
// window's own accessor.
inline QString shownText(Form1& form, QObject* control) {
    if (control == form.LangToolStripMenuItem->menuAction() || control == form.LangToolStripMenuItem)
        return form.LangToolStripMenuItem->title();
    if (auto* page = qobject_cast<QWidget*>(control); page && form.tab->indexOf(page) >= 0)
        return form.tab->tabText(form.tab->indexOf(page));
    if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
    return QStringLiteral("<no text>");
}

inline QString shownText(Form1& form, const QString& name) {
    if (name == QLatin1String("LangToolStripMenuItem")) return form.LangToolStripMenuItem->title();
    return shownText(form, form.findChild<QObject*>(name));
}
