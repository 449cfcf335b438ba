/*
 * Drives the window's error-fixing controls on a short generated fish video and checks what each
 * action does to the tracking results, the error list, the timeline and the log. Each test builds
 * its own TrackedFish, so nothing carries over from one test to the next. A test usually tracks
 * first, takes a copy of the results, alters them through the session or the controls, then
 * compares the live results with the copy. The corrections share one undo history, so their order
 * decides what an undo brings back.
 */
#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "analysis/anomalies.h"
#include "display/bars.h"
#include "synth/fish_video.h"
#include "workset/video_source.h"
#include "window_fixture.h"

namespace {

// A fish video tracked to its end. The fish is missing in the first frames (which tracking
// flags as lost) and for a stretch in the middle.
struct TrackedFish : WindowFixture {
    velkor::FishVideoOptions options;

    TrackedFish() {
        // Tests repeat these numbers: 40 frames give the range {0, 39} passed to findAnomalies and
        // the 40 rows of the result file, and 320 by 240 is the aquarium written there. Change
        // them together.
        options.width = 320;
        options.height = 240;
        options.frames = 40;
        // The frames that tests edit by hand (5, 7, 10 to 16) lie outside these two stretches.
        options.frames_without_fish = {0, 1, 2, 26, 27, 28};
        loadFishVideoReadyToTrack(options);
    }

    // Both flags are needed, since a window that is merely not tracking may not have finished a
    // run. Callers check the returned value before they use the results.
    bool track() {
        form->b_track_exec_Click();
        return waitUntil([&] { return !form->view_state.tracking_now && form->view_state.tracking_done; });
    }

    // A reference into the live session: it follows every later action, so a test that needs the
    // state of a moment must copy it.
    velkor::TrackResults& results() { return form->session.arena().results; }

    // The scroll handler is called by hand after the value is set, so the frame change does not
    // depend on a real drag of the slider.
    void goToFrame(int f) {
        form->trackBar->setValue(f);
        form->trackBar_Scroll();
    }

    // Shows the window and makes it active, so that its keys reach the shortcuts.
    bool activate() {
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }

    // Reads one pixel at half the bar's height and in the middle of the frame's cell, clear of its
    // edges. A cell from 80 to 88 is read at column 84. The channels are in blue, green, red
    // order, so (0, 0, 255) is red.
    cv::Vec3b timelineCell(int f) const {
        const cv::Mat bar = form->pictureBox_trackbar->shown();
        const velkor::BarCell cell = velkor::barCell(f, bar.cols, form->session.video.num_frames);
        return bar.at<cv::Vec3b>(bar.rows / 2, (cell.x0 + cell.x1) / 2);
    }

    // Steps through the error list with step (one press each) and returns the frames shown.
    std::vector<int> visit(int presses, const std::function<void()>& step) {
        // QCOMPARE cannot be used in a function that returns a value, so a slider, label or
        // timeline that disagrees with the session gives an empty list. The callers expect at
        // least one frame, so their comparison then fails.
        std::vector<int> shown;
        for (int i = 0; i < presses; ++i) {
            step();
            const int f = form->session.video.iframe_now;
            if (form->trackBar->value() != f || form->label_time->text() != QString::number(f) ||
                timelineCell(f) != cv::Vec3b(255, 255, 0))
                return {};
            shown.push_back(f);
        }
        return shown;
    }
};

// Heads and tails traded over [from, to), as a tracker that turned the fish around would leave them.
void injectSwap(velkor::TrackResults& r, int from, int to) {
    // The range is half open: 10 and 17 trade frames 10 to 16. Both maps come from one result, so
    // neither is overwritten while the other still needs it.
    const velkor::HeadTail swapped = velkor::swapHeadTail(r.heads, r.tails, from, to);
    r.heads = swapped.heads;
    r.tails = swapped.tails;
}

// Sorting comes first because std::unique drops only neighbouring duplicates: {2, 0, 2} becomes
// {0, 2}.
std::vector<int> sortedUnique(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

std::vector<int> repeated(const std::vector<int>& v, int times) {
    std::vector<int> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), v.begin(), v.end());
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test. A failed QVERIFY or QCOMPARE leaves the slot at once,
// so the later steps of that test do not run.
class ErrorFixingTest : public QObject {
    Q_OBJECT

private slots:
    void theEndOfARunFillsTheErrorListWithTheLostFrames() {
        TrackedFish w;
        QVERIFY(!w.form->b_skip_ahead->isEnabled());
        // Without an error list the page keys still page the slider.
        QVERIFY(w.activate());
        w.form->trackBar->setFocus();
        QTest::keyClick(w.form->trackBar, Qt::Key_PageUp);
        QCOMPARE(w.form->trackBar->value(), w.form->trackBar->pageStep());
        w.goToFrame(0);
        QVERIFY(w.track());
        // The recorded lost frames may be unordered or repeated, while the error list is expected
        // in ascending order without duplicates.
        const std::vector<int> lost = sortedUnique(w.results().suspecious_frame);
        QVERIFY(!lost.empty());
        QCOMPARE(w.results().jump_frame, lost);
        QVERIFY(w.form->b_skip_back->isEnabled() && w.form->b_skip_ahead->isEnabled());
        QVERIFY(w.form->gb_smoothing->isEnabled() && !w.form->gb_smoothing->isHidden());

        // Buttons and keys step through the list as written and wrap around both ends.
        const int n = static_cast<int>(lost.size());
        // Two full rounds prove the wrap from the last entry to the first, and leave the position
        // on the last entry.
        QCOMPARE(w.visit(2 * n, [&] { w.form->b_skip_ahead_Click(); }), repeated(lost, 2));
        // Going back from the last entry shows the one before it first and the last one at the
        // end. For {0, 1, 2} the reversed list 2, 1, 0 is rotated to 1, 0, 2.
        std::vector<int> backwards(lost.rbegin(), lost.rend());
        std::rotate(backwards.begin(), backwards.begin() + 1, backwards.end());
        QCOMPARE(w.visit(n, [&] { w.form->b_skip_back_Click(); }), backwards);

        w.goToFrame(20);
        // The keys keep the list position the buttons left: the last press went back to the
        // end, so PageDown wraps to the first entry and PageUp returns to the end.
        QCOMPARE(w.visit(n, [&] { QTest::keyClick(w.form.get(), Qt::Key_PageDown); }), lost);
        // The PageDown presses end on the last entry, so PageUp shows index n - 2. With a single
        // entry that would be -1, and max makes it 0, the entry itself.
        QCOMPARE(w.visit(1, [&] { QTest::keyClick(w.form.get(), Qt::Key_PageUp); }),
                 std::vector<int>{lost[static_cast<std::size_t>(std::max(n - 2, 0))]});
    }

    void aCancelledRunLeavesTheButtonsFollowingItsList() {
        TrackedFish w;
        // The second click cancels the run that the first one started. How far tracking got is a
        // matter of timing, so the checks below hold for an empty list as well as a filled one.
        w.form->b_track_exec_Click();
        w.form->b_track_exec_Click();
        QVERIFY(w.waitUntil(
            [&] { return w.form->view_state.tracking_done && !w.form->view_state.tracking_now; }));
        QVERIFY(w.waitUntil([&] { return w.log().contains(QStringLiteral("キャンセルされました")); }));
        QCOMPARE(w.results().jump_frame, sortedUnique(w.results().suspecious_frame));
        QCOMPARE(w.form->b_skip_ahead->isEnabled(), !w.results().jump_frame.empty());
    }

    void detectionListsTheAnomaliesAndASwappedStretchIsFixedInOneAction() {
        TrackedFish w;
        QVERIFY(w.track());
        const velkor::TrackResults tracked = w.results();
        // Done behind the window's back, after the run built its error list, so only a new
        // detection can find it.
        injectSwap(w.results(), 10, 17);
        w.form->b_detecterror_Click();
        const velkor::TrackResults swapped = w.results();
        // The expected list comes from the same detector called directly, which checks that the
        // window hands it the right data and range. The swap at frame 10 is checked on its own
        // below.
        const velkor::AnomalyReport report =
            velkor::findAnomalies(swapped.heads, swapped.tails, swapped.suspecious_frame, {0, 39});
        QCOMPARE(w.results().jump_frame, report.all);
        for (int f : swapped.suspecious_frame)
            QVERIFY(std::binary_search(report.all.begin(), report.all.end(), f));
        QVERIFY(std::count(report.swaps.begin(), report.swaps.end(), 10) == 1);
        QVERIFY(w.log().contains(QStringLiteral("頭尾の入替 %1").arg(report.swaps.size())));

        // Lost frames stay red, anomalies get a colour of their own.
        w.goToFrame(39);
        QCOMPARE(w.timelineCell(swapped.suspecious_frame.front()), cv::Vec3b(0, 0, 255));
        QCOMPARE(w.timelineCell(10), cv::Vec3b(255, 0, 255));

        const int n = static_cast<int>(report.all.size());
        // Frame 39 is shown, yet the first press must go to the first entry: a new list starts
        // from its beginning, not from the frame on screen.
        QCOMPARE(w.visit(n, [&] { w.form->b_skip_ahead_Click(); }), report.all);

        // The stretch from the swap up to the next anomaly is swapped back in one action.
        w.goToFrame(10);
        // Frame 10 is shown and the injected swap ends at 17, so exactly frames 10 to 16 must be
        // traded back.
        w.form->b_swapheadtail_range_Click();
        QVERIFY(w.results().heads == tracked.heads);
        QVERIFY(w.results().tails == tracked.tails);
        QCOMPARE(w.form->correctedFrames(), (std::set<int>{10, 11, 12, 13, 14, 15, 16}));
        QVERIFY(w.log().contains(QStringLiteral("10～16")));

        QVERIFY(w.activate());
        QTest::keyClick(w.form.get(), Qt::Key_Z, Qt::ControlModifier);
        // One undo covers all seven frames. It returns to the state with the injected swap, not to
        // the tracked one, and takes the correction marks away.
        QVERIFY(w.results() == swapped);
        QVERIFY(w.form->correctedFrames().empty());
    }

    void everyCorrectionIsUndoneInTurn() {
        TrackedFish w;
        QVERIFY(w.track());
        QVERIFY(w.activate());
        const velkor::TrackResults start = w.results();

        w.goToFrame(5);
        QTest::keyClick(w.form.get(), Qt::Key_S);
        QCOMPARE(w.results().heads.at(5), start.tails.at(5));
        QCOMPARE(w.results().tails.at(5), start.heads.at(5));
        const velkor::TrackResults after_swap = w.results();

        w.goToFrame(7);
        // Only a change is asked for, not the point (30, 40), as the picture's coordinates need
        // not be those of the video.
        w.form->pictureBox_MouseDown(30, 40, Qt::LeftButton);  // a head click
        QVERIFY(w.results().heads.at(7) != start.heads.at(7));
        QCOMPARE(w.form->undoDepth(), std::size_t{2});
        QCOMPARE(w.form->correctedFrames(), (std::set<int>{5, 7}));

        // The shortcut and undoCorrection work on the same history, newest first: this takes back
        // the click on frame 7, the next call the swap on frame 5.
        QTest::keyClick(w.form.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(w.results() == after_swap);
        w.form->undoCorrection();
        QVERIFY(w.results() == start);
        w.form->undoCorrection();  // nothing left
        QVERIFY(w.results() == start);
    }

    void smoothingChangesOnlyTheTailsOfUncorrectedFrames() {
        TrackedFish w;
        QVERIFY(w.track());
        // A jittering tail, and one tail corrected by hand.
        for (auto&& [f, p] : w.results().tails) p.x += (f % 2 != 0) ? 4 : -4;
        w.goToFrame(15);
        w.form->pictureBox_MouseDown(100, 100, Qt::RightButton);
        const velkor::TrackResults before = w.results();
        // The jitter went straight into the map and so marks nothing. Only the click on frame 15
        // counts as a correction.
        const std::set<int> corrected = w.form->correctedFrames();
        QCOMPARE(corrected, std::set<int>{15});

        w.form->b_smooth_exec_Click();
        const velkor::TrackResults& after = w.results();
        QVERIFY(after.heads == before.heads);
        QCOMPARE(after.tails.at(15), before.tails.at(15));
        for (int f : before.suspecious_frame) QCOMPARE(after.tails.at(f), before.tails.at(f));
        int changed = 0;
        // Counts the frames whose tail moved. The lower bound rules out a smoothing that does
        // almost nothing, and the exact count must match the log.
        for (const auto& [f, p] : before.tails) changed += after.tails.at(f) != p;
        QVERIFY(changed > 10);
        QVERIFY(w.log().contains(QStringLiteral("%1 フレームを変更").arg(changed)));

        w.form->undoCorrection();
        QVERIFY(w.results() == before);
    }

    void aResultFileIsReadBackIntoAFreshlyLoadedVideo() {
        TrackedFish w;
        QVERIFY(w.track());
        const velkor::TrackResults tracked = w.results();
        // Written as the result export writes a .csv file.
        const std::string good = w.dir.file("result.csv");
        {
            // The inner block closes the stream, so the rows are on disk before the window reads
            // them. Binary mode keeps the \r\n endings as written.
            std::ofstream out(good, std::ios::binary);
            out << "Aquarium(xywh):,0,0,320,240\r\n";
            for (int f = 0; f < 40; ++f)
                out << f << ',' << tracked.heads.at(f).x << ',' << tracked.heads.at(f).y << ','
                    << tracked.tails.at(f).x << ',' << tracked.tails.at(f).y << "\r\n";
        }
        const std::string bad = w.dir.file("bad.txt");
        // Row 0 is valid and row 99 is not, so a reader that applied rows as it went would leave
        // frame 0 changed.
        std::ofstream(bad, std::ios::binary)
            << "Aquarium(xywh):\t0\t0\t1\t1\r\n0\t1\t2\t3\t4\r\n99\t1\t2\t3\t4\r\n";

        // Loading the same video again drops the tracked results. This state is the baseline for
        // the refused file and for the final undo.
        w.load(QString::fromStdString(w.form->session.video.strfilename));
        QVERIFY(!w.form->view_state.tracking_done);
        const velkor::TrackResults fresh = w.results();

        // A frame beyond the video refuses the whole file.
        w.scripted.openAnswers << QString::fromStdString(bad);
        w.form->b_loadresultdata_Click();
        QCOMPARE(w.scripted.messages.size(), 1);
        QVERIFY(w.scripted.messages.back().contains(QStringLiteral("99")));
        QVERIFY(w.results() == fresh);

        w.scripted.openAnswers << QString::fromStdString(good);
        w.form->b_loadresultdata_Click();
        QVERIFY(w.results().heads == tracked.heads);
        QVERIFY(w.results().tails == tracked.tails);
        QCOMPARE(w.results().head_marked.size(), std::size_t{40});
        QVERIFY(w.form->view_state.tracking_done);
        QVERIFY(w.form->gb_detecterror->isEnabled() && w.form->gb_saveresult->isEnabled());
        QVERIFY(w.log().endsWith(QStringLiteral("・結果ファイルを読み込みました: 40 フレーム")));

        // Reading a file is a single undoable action, whatever the number of frames it replaces.
        w.form->undoCorrection();
        QVERIFY(w.results() == fresh);
    }

    void theNewButtonsSpeakBothLanguagesAndFitTheirGroup() {
        TrackedFish w;
        QCOMPARE(w.form->b_swapheadtail->text(), QStringLiteral("頭尾入替"));
        w.form->englishToolStripMenuItem_Click();
        QCOMPARE(w.form->b_swapheadtail->text(), QStringLiteral("Swap head/tail"));
        QCOMPARE(w.form->b_swapheadtail_range->text(), QStringLiteral("Swap stretch"));
        const QRect group = w.form->gb_detecterror->rect();
        const std::vector<QWidget*> row = {w.form->label36, w.form->b_detecterror, w.form->b_swapheadtail,
                                           w.form->b_swapheadtail_range};
        for (std::size_t i = 0; i < row.size(); ++i) {
            // A widget's geometry is in its parent's coordinates, so it can be compared with the
            // group's own rect. The inner loop starts at i + 1 and tests each pair once.
            QVERIFY(group.contains(row[i]->geometry()));
            for (std::size_t j = i + 1; j < row.size(); ++j)
                QVERIFY(!row[i]->geometry().intersects(row[j]->geometry()));
        }
        // The result reader sits on the save page below its groups.
        QVERIFY(w.activate());
        w.form->tab->setCurrentWidget(w.form->tabPage1);
        QWidget* load = w.form->b_loadresultdata;
        QCOMPARE(load->parentWidget(), w.form->tabPage1);
        QVERIFY(w.form->tabPage1->rect().contains(load->geometry()));
        // Only direct children share the page's coordinates. Hidden ones are skipped, as they may
        // take up the same space.
        for (QWidget* sibling : w.form->tabPage1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (sibling != load && !sibling->isHidden())
                QVERIFY(!sibling->geometry().intersects(load->geometry()));
        QCOMPARE(w.form->b_loadresultdata->text(), QStringLiteral("Load results"));
    }
};

// Supplies main() for this test program. The .moc file is included below because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(ErrorFixingTest)
#include "error_fixing_test.moc"
