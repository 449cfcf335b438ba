/*
 * Drives the background controls of the main window by calling the form's handlers directly, then
 * reads the session state, the enabled widgets, the log and the dialog messages. Each test creates
 * its own window, loads a numbered video and usually takes three captures before building, since a
 * build needs all of them. A frame's number can be read back from its picture, which is how a test
 * tells which frame an image came from. File dialogs take their answers from a queue, so a path
 * must be pushed before the handler that asks for it runs.
 */
#include <filesystem>
#include <functional>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "window/window_fixture.h"
#include "workset/video_source.h"

namespace {

// Log lines are matched to the character, including full-width punctuation and the indented second
// line. The build and load texts are compared with endsWith, so logging anything after them fails
// the tests.
const QString kCaptured1Ja = QStringLiteral("・1枚目の画像を指定しました．");
const QString kBuiltJa = QStringLiteral("・背景画像を作成しました．\n    →トラッキングタブにてサイズ指定");
const QString kLoadedJa =
    QStringLiteral("・背景画像を読み込みました．\n    →トラッキングタブにて対象領域の指定");
// Unlike the three texts above, this one is expected as a dialog message, not as a log line.
const QString kLoadVideoFirstJa = QStringLiteral("はじめに動画ファイルを読み込んで下さい．");

// Sets the slider before running its handler, so the handler finds the new position.
void goToFrame(Form1& f, int frame) {
    f.trackBar->setValue(frame);
    f.trackBar_Scroll();
}

// Captures take whatever frame is on view, so the move has to come before each click. The same
// frame may be given more than once: 7, 7, 7 makes three equal captures, and a build from them
// must give back that very frame.
void captureFrames(Form1& f, int first, int second, int third) {
    goToFrame(f, first);
    f.b_1stimage_Click();
    goToFrame(f, second);
    f.b_2ndimage_Click();
    goToFrame(f, third);
    f.b_3rdimage_Click();
}

// The number a grey image shows, read as the numbered videos are read.
int numberOf(const cv::Mat& grey) {
    // The captures and the background are single-channel, while the reader is given three-channel
    // video frames elsewhere, so the grey values are copied into all three channels first.
    cv::Mat bgr;
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return velkor::testing::readFrameNumber(bgr);
}

// Exact equality: NORM_INF is the largest difference of any pixel, so one pixel off by 1 is enough
// to fail. Size and type are compared first because cv::norm throws when they differ. Two empty
// images of the same type count as equal, which the cases without a background rely on.
bool sameImage(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

}  // namespace

class BackgroundTest : public QObject {
    Q_OBJECT

private slots:
    // Each capture holds the grey frame shown when it was taken; the build keeps, per pixel, the
    // two values that agree, so the bits on which two of the three frames agree survive.
    void buildKeepsWhatTwoCapturesAgreeOn() {
        WindowFixture w;
        w.loadNumberedVideo(12);
        captureFrames(*w.form, 1, 2, 3);
        QCOMPARE(numberOf(w.form->session.background.bcgd1st), 1);
        QCOMPARE(numberOf(w.form->session.background.bcgd2nd), 2);
        QCOMPARE(numberOf(w.form->session.background.bcgd3rd), 3);
        QVERIFY(w.log().contains(kCaptured1Ja));
        QVERIFY(w.log().contains(QStringLiteral("・3枚目の画像を指定しました．")));
        QVERIFY(!w.form->b_savebcgdimage->isEnabled());

        w.form->b_createbackground_Click();
        QVERIFY(w.form->session.background.background_set);
        // Worked in bits, the frames are 01, 10 and 11. The low bit is set in frames 1 and 3, the
        // high bit in frames 2 and 3, so both survive and the background reads 11, which is 3.
        QCOMPARE(numberOf(w.form->session.background.bcgdImg), 3);
        QVERIFY(w.log().endsWith(kBuiltJa));
        QVERIFY(w.form->b_savebcgdimage->isEnabled());
        QVERIFY(w.form->gb_boxarea->isEnabled());
        QVERIFY(!w.form->gb_determinesize->isEnabled());

        // Building again replaces the earlier background. With three equal captures every pixel
        // agrees, so the result must match the capture exactly, not just show the same number.
        captureFrames(*w.form, 7, 7, 7);
        w.form->b_createbackground_Click();
        QCOMPARE(numberOf(w.form->session.background.bcgdImg), 7);
        QVERIFY(sameImage(w.form->session.background.bcgdImg, w.form->session.background.bcgd1st));
    }

    void englishLogLines() {
        WindowFixture w;
        w.loadNumberedVideo(6);
        w.form->englishToolStripMenuItem_Click();
        captureFrames(*w.form, 0, 1, 2);
        w.form->b_createbackground_Click();
        for (const char* line : {"・The first frame was captured.", "・The second frame was captured.",
                                 "・The third frame was captured."})
            QVERIFY2(w.log().contains(QString::fromUtf8(line)), line);
        // The leading newline checks that the message starts a line of its own.
        QVERIFY(w.log().endsWith(QStringLiteral("\n・A background image has been created")));
    }

    // Saved as PNG and loaded back, the background is the same image; the load enables what a
    // build does not and names the file.
    void saveAndLoadBackUnchanged() {
        WindowFixture w;
        w.loadNumberedVideo(8);
        captureFrames(*w.form, 2, 5, 6);
        w.form->b_createbackground_Click();
        // Copying a cv::Mat shares its pixels; clone gives the test its own image to compare with
        // later.
        const cv::Mat built = w.form->session.background.bcgdImg.clone();

        const QString path = QString::fromStdString(w.dir.file("bg.png"));
        w.dialogs->saveAnswers << path;
        w.form->b_savebcgdimage_Click();
        QCOMPARE(w.dialogs->lastSaveFilter, QStringLiteral("背景画像ファイル(*.png)|*.png"));
        QVERIFY(w.log().endsWith(QStringLiteral("\n") + path));
        QVERIFY(w.dialogs->messages.isEmpty());

        // A second window starts with no background, so whatever it shows after the load came from
        // the file. It needs a video of the same frame size, or the load would be refused.
        WindowFixture other;
        other.loadNumberedVideo(8);
        other.dialogs->openAnswers << path;
        other.form->b_loadbackground_Click();
        QCOMPARE(other.dialogs->lastOpenFilter, QStringLiteral("背景画像ファイル(*.png, *.jpg)|*.png;*.jpg"));
        QVERIFY(sameImage(other.form->session.background.bcgdImg, built));
        QVERIFY(other.form->session.background.background_set);
        QVERIFY(other.log().endsWith(kLoadedJa));
        QCOMPARE(other.form->label_bcgdimagename->text(), QStringLiteral("ファイル名: ") + path);
        QVERIFY(other.form->gb_boxarea->isEnabled());
        QVERIFY(other.form->gb_determinesize->isEnabled());
        QVERIFY(other.form->gb_setparam->isEnabled());
        // Loading leaves saving disabled, whereas a build enables it.
        QVERIFY(!other.form->b_savebcgdimage->isEnabled());
    }

    // Show puts the grey background into the view, not the frame.
    void showDisplaysTheBackground() {
        WindowFixture w;
        w.loadNumberedVideo(6);
        captureFrames(*w.form, 3, 3, 3);
        w.form->b_createbackground_Click();
        // After the captures the view is still on frame 3, which carries the same number as the
        // background. Moving to frame 0 makes sure that a 3 read below comes from the background.
        goToFrame(*w.form, 0);
        w.form->b_showbackground_Click();
        cv::Mat shown = w.form->pictureBox->shown();
        cv::Mat small;
        // The view's picture is brought to 320 by 240 before its number is read. INTER_AREA
        // averages the source pixels when shrinking.
        cv::resize(shown, small, cv::Size(320, 240), 0, 0, cv::INTER_AREA);
        QCOMPARE(velkor::testing::readFrameNumber(small), 3);
    }

    // Every refused input leaves the background, the captures and their flags as they were and
    // tells the user why (or, for a build with a capture missing, says nothing).
    void refusedInputsChangeNothing() {
        // One refused action: prepare brings the window to the starting state, act does the single
        // thing under test, and the state is compared across act alone.
        struct Case {
            const char* name;
            std::function<void(WindowFixture&)> prepare;
            std::function<void(WindowFixture&)> act;
            QString message;  // empty: no message
        };
        // Starts a case with a real background in place, so a refused load has something it could
        // wrongly overwrite.
        const auto withBackground = [](WindowFixture& w) {
            w.loadNumberedVideo(6);
            captureFrames(*w.form, 1, 2, 3);
            w.form->b_createbackground_Click();
        };
        // The inner lambda holds name by value because it is stored in the case and runs after
        // loadFile has returned, when a reference to the argument would dangle.
        const auto loadFile = [](const std::string& name) {
            return [name](WindowFixture& w) {
                w.dialogs->openAnswers << QString::fromStdString(w.dir.file(name));
                w.form->b_loadbackground_Click();
            };
        };
        const Case cases[] = {
            {"capture without a video", [](WindowFixture&) {},
             [](WindowFixture& w) { w.form->b_1stimage_Click(); }, kLoadVideoFirstJa},
            {"build with a capture missing",
             [](WindowFixture& w) {
                 // The second capture is left out, so one of the three flags stays unset.
                 w.loadNumberedVideo(6);
                 w.form->b_1stimage_Click();
                 w.form->b_3rdimage_Click();
             },
             [](WindowFixture& w) { w.form->b_createbackground_Click(); }, QString()},
            {"build from captures of another video's size",
             [](WindowFixture& w) {
                 // The captures are taken from the first video; loading one of 240 by 160
                 // afterwards leaves them with a size that no longer fits.
                 w.loadNumberedVideo(6);
                 captureFrames(*w.form, 0, 1, 2);
                 w.loadNumberedVideo(6, 240, 160, "small.avi");
             },
             [](WindowFixture& w) { w.form->b_createbackground_Click(); },
             QStringLiteral("指定した3枚の画像の大きさが動画と一致しません．画像を指定し直して下さい．")},
            {"load a file that is no image",
             [&](WindowFixture& w) {
                 withBackground(w);
                 velkor::testing::writeTextFile(w.dir.file("broken.png"), "not an image");
             },
             loadFile("broken.png"), QStringLiteral("背景画像を読み込めませんでした．")},
            {"load an image of another size",
             [&](WindowFixture& w) {
                 withBackground(w);
                 // cv::Mat takes rows before columns, so this picture is 160 wide and 120 high. It
                 // is a valid PNG and can be refused for its size alone.
                 cv::imwrite(w.dir.file("small.png"), cv::Mat(120, 160, CV_8UC1, cv::Scalar(9)));
             },
             loadFile("small.png"), QStringLiteral("背景画像の大きさが動画と一致しません．")},
            {"show without a background", [](WindowFixture& w) { w.loadNumberedVideo(6); },
             [](WindowFixture& w) { w.form->b_showbackground_Click(); },
             QStringLiteral("背景画像の作成（読込）を行なって下さい．")},
            {"load cancelled", withBackground, [](WindowFixture& w) { w.form->b_loadbackground_Click(); },
             QString()},
        };
        // A fresh window per case keeps one case's state out of the next. A failed check returns
        // from the whole test, so later cases do not run; the case name in the output tells which
        // one stopped it.
        for (const Case& c : cases) {
            WindowFixture w;
            c.prepare(w);
            // This is a reference to the live session, so the checks after act see its new state.
            // The values to compare with must therefore be copies, and the images deep ones, or a
            // change made in place would alter both sides.
            const velkor::TrackingSession& s = w.form->session;
            const cv::Mat background = s.background.bcgdImg.clone(), first = s.background.bcgd1st.clone();
            const bool background_set = s.background.background_set;
            const bool flags[] = {s.background.bcgd1st_set, s.background.bcgd2nd_set,
                                  s.background.bcgd3rd_set};
            const QString log = w.log();
            const QString label = w.form->label_bcgdimagename->text();
            // Counted after prepare, so messages raised while setting up are not charged to the
            // action.
            const qsizetype messages = w.dialogs->messages.size();

            c.act(w);

            QVERIFY2(sameImage(s.background.bcgdImg, background), c.name);
            QVERIFY2(sameImage(s.background.bcgd1st, first), c.name);
            QVERIFY2(s.background.background_set == background_set, c.name);
            QVERIFY2(s.background.bcgd1st_set == flags[0] && s.background.bcgd2nd_set == flags[1] &&
                         s.background.bcgd3rd_set == flags[2],
                     c.name);
            // Refusals go to the dialog alone here; the log has to stay untouched. A failed save
            // differs, as its message is logged too.
            QVERIFY2(w.log() == log, c.name);
            QVERIFY2(w.form->label_bcgdimagename->text() == label, c.name);
            if (c.message.isEmpty()) {
                QVERIFY2(w.dialogs->messages.size() == messages, c.name);
            } else {
                QVERIFY2(w.dialogs->messages.size() == messages + 1, c.name);
                QVERIFY2(w.dialogs->messages.last() == c.message, c.name);
            }
        }
    }

    // A background that cannot be written is reported as a failure, and no file appears.
    void failedSaveIsReported() {
        WindowFixture w;
        w.loadNumberedVideo(6);
        captureFrames(*w.form, 1, 1, 1);
        w.form->b_createbackground_Click();
        // The folder is not created anywhere in the test, so the write has nowhere to go and the
        // system reports a missing path.
        const QString path = QString::fromStdString(w.dir.file("missing-folder/bg.png"));
        w.dialogs->saveAnswers << path;
        w.form->b_savebcgdimage_Click();
        // The message names the file and the system's reason.
        QCOMPARE(w.dialogs->messages.size(), 1);
        // The count is checked first because first() must not be called on an empty list.
        const QString message = w.dialogs->messages.first();
        QVERIFY(message.startsWith(QStringLiteral("・背景画像を保存できませんでした．\n")));
        QVERIFY(message.contains(path));
        QVERIFY(message.contains(QStringLiteral("No such file or directory")));
        // The chosen path is logged even though the save fails, followed by the same text the
        // dialog showed.
        QVERIFY(w.log().endsWith(QStringLiteral("\n") + path + QStringLiteral("\n") + message));
        QVERIFY(!std::filesystem::exists(path.toStdString()));
    }
};

// Supplies main with the application object that widgets need, and runs every private slot as a
// test. The moc output is included after the class because it needs the full definition.
QTEST_MAIN(BackgroundTest)
#include "background_test.moc"
