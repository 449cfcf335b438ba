#pragma once

// What the ROI editor's and the ROI analysis' window tests share: a video with its aquarium, typed
// and dragged ROIs, and tracking results of known classes.
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QTest>

#include <opencv2/core.hpp>

#include "display/bars.h"
#include "window_fixture.h"

namespace roi_fixture {

using velkor::testing::readFile;

inline const cv::Rect kAquabox(100, 50, 400, 400);  // 150 mm square: 8/3 pixels per millimetre

inline bool hasLine(const WindowFixture& f, const QString& line) {
    return f.log().split('\n').contains(line);
}

// A 640 × 480 video shown 1:1 in the view, with the aquarium box and the ROI group as the box
// tool and the size confirmation leave them.
inline void openVideo(WindowFixture& f, int frames) {
    f.loadNumberedVideo(frames, 640, 480);
    QVERIFY(f.form->session.video.video_set);
    f.form->session.arena().aquarium.aquabox = kAquabox;
    f.form->session.arena().aquarium.boxarea_realsize = cv::Point(150, 150);
    f.form->gb_ROI->setEnabled(true);
}

inline void typeInto(QLineEdit* box, const QString& text, Qt::Key key = Qt::Key_Return) {
    box->setText(text);
    QTest::keyClick(box, key);
}

// Adds an ROI and types its four millimetre values, the last one committed with Tab.
inline void addTypedRoi(WindowFixture& f, int x, int y, int w, int h) {
    Form1& form = *f.form;
    form.b_addROI->click();
    typeInto(form.textBox_roi_ltx, QString::number(x));
    typeInto(form.textBox_roi_lty, QString::number(y));
    typeInto(form.textBox_roi_width, QString::number(w));
    typeInto(form.textBox_roi_height, QString::number(h), Qt::Key_Tab);
}

// The last pointer move stops short of the release: an ROI ends where the button is released.
inline void drag(Form1& form, cv::Point from, cv::Point to) {
    form.pictureBox_MouseDown(from.x, from.y, Qt::LeftButton);
    form.pictureBox_MouseMove((from.x + to.x) / 2, (from.y + to.y) / 2, Qt::LeftButton);
    form.pictureBox_MouseUp(to.x, to.y, Qt::LeftButton);
}

inline bool waitingColour(QLineEdit* box) {
    return box->palette().color(QPalette::Base) == QApplication::palette().color(QPalette::ToolTipBase);
}

// Tracking results as a finished run leaves them: every frame marked unless marked_frames says
// otherwise, heads and tails given per frame.
inline void setResults(WindowFixture& f, const std::vector<std::pair<cv::Point, cv::Point>>& head_tail,
                       int marked_frames = -1) {
    velkor::TrackingSession& s = f.form->session;
    {
        for (int i = 0; i < static_cast<int>(head_tail.size()); ++i) {
            s.arena().results.heads[i] = head_tail[static_cast<std::size_t>(i)].first;
            s.arena().results.tails[i] = head_tail[static_cast<std::size_t>(i)].second;
        }
        const int marked = marked_frames < 0 ? s.video.num_frames : marked_frames;
        for (int i = 0; i < marked; ++i) {
            s.arena().results.head_marked.insert(i);
            s.arena().results.tail_marked.insert(i);
        }
    }
    f.form->view_state.tracking_done = true;
    f.form->gb_ROI->setEnabled(true);
}

// With the ROI at mm (0, 0, 75, 75) = pixels (100, 50, 200, 200), wall top and 30 degrees.
inline const std::vector<std::pair<cv::Point, cv::Point>> kTwelveFrames = {
    {{0, 0}, {0, 0}},         {{0, 0}, {0, 0}},         {{0, 0}, {0, 0}},          // 0-2 outside
    {{200, 150}, {200, 150}}, {{200, 150}, {200, 150}}, {{200, 150}, {200, 150}},  // 3-5 inside
    {{200, 100}, {200, 140}}, {{200, 100}, {200, 140}}, {{200, 100}, {200, 140}},  // 6-8 heading up
    {{300, 250}, {300, 290}},                                                      // 9 edge, heading
    {{301, 150}, {301, 190}},                                                      // 10 right of it
    {{150, 150}, {110, 150}},                                                      // 11 heading right
};
inline const int kTwelveClasses[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 0, 1};

inline cv::Vec3b barPixel(const cv::Mat& bar, int f, int frames) {
    const velkor::BarCell c = velkor::barCell(f, bar.cols, frames);
    return bar.at<cv::Vec3b>(bar.rows / 2, (c.x0 + c.x1) / 2);
}

}  // namespace roi_fixture
