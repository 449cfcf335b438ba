#pragma once

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <QMainWindow>
#include <QRect>
#include <QString>

#include <opencv2/core.hpp>

#include "display/view_mapping.h"
#include "results/session_file.h"
#include "analysis/run_analysis.h"
#include "setup/correction_history.h"
#include "window/dialogs.h"
#include "window/form1_controls.h"
#include "window/image_view.h"
#include "window/worker_notices.h"
#include "display/view_state.h"
#include "workset/tracking_session.h"

class QChartView;
class QCloseEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QSpinBox;
class QTableWidget;
class QTimer;
class QWidget;
class QDragEnterEvent;
class QDropEvent;
class QResizeEvent;

namespace velkor {
struct JumpStep;
}

// The main window. Every control is a public member (see Form1Controls) whose name and objectName
// are the name the rest of the tool (and its tests) know it by. The handlers of each subsystem live in their
// own source file; each subsystem keeps its private members in its own section below.
class Form1 : public QMainWindow, public Form1Controls {
    Q_OBJECT

public:
    explicit Form1(velkor::Dialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~Form1() override;

    velkor::TrackingSession session;
    // What the view shows of the session and which mode it is in.
    velkor::ViewState view_state;
    QTimer* timer = nullptr;
    velkor::Dialogs* dialogs() { return dialogs_; }

    // Appends "\n" and the line to the log pane and scrolls it into view.
    void textToLog(const QString& line);
    // The wording of the current language, chosen when called.
    QString lang(const QString& ja, const QString& en) const;

    // Text of a control, group box, tab page, menu or menu item found by name.
    QString controlText(const QString& name) const;
    // The language table's text of a control in the language shown.
    QString tableText(const char* name) const;
    // The ROI analysis's result boxes sit in the widest gap of blanks their captions leave for
    // them, wherever the language's wording puts it.
    void placeResultBoxes();
    void setControlText(const QString& name, const QString& text);

public slots:
    // Start-up and language (form1.cpp, form1_language.cpp)
    void Form1_Load();
    void englishToolStripMenuItem_Click();
    void JapaneseToolStripMenuItem_Click();
    void setLanguage(const QString& lang);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void InitializeComponent();
    void createMenu();
    void createControls();
    void arrangeControls();
    void connectEvents();
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::unique_ptr<velkor::Dialogs> owned_dialogs_;
    velkor::Dialogs* dialogs_ = nullptr;
    bool loaded_ = false;

    // ---- Video load (form1_load.cpp) ----
public slots:
    void b_loadvideofile_Click();
    void b_loadimagefolder_Click();

public:
    // The load once a file has been chosen, by the dialog or by a drop onto the window.
    void loadVideoFile(const QString& path);
    // The same for a folder of numbered image frames, taken to be shot at kDefaultFolderFps.
    void loadImageFolder(const QString& path);

private:
    // Starts the working set of a source opened on path, after logging loaded.
    void startLoadedSource(std::shared_ptr<velkor::FrameSource> source, const QString& path,
                           const QString& loaded);

    // ---- Window size, player keys and dropped files (form1_layout.cpp) ----
public:
    // The main view as the mouse handlers map it: its size, the zoom, the kept proportions.
    velkor::ViewLayout mainViewLayout() const;
    // Space, Left, Right (with Shift ten frames), Home and End for the player; false when the key
    // is not taken (player disabled, focus in a text box, another key).
    bool playerKey(int key, Qt::KeyboardModifiers modifiers);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setUpResizingAndKeys();
    void relayout();
    // Each control of the client area with its place in the smallest window.
    std::vector<std::pair<QWidget*, QRect>> base_geometry_;

    // ---- Player and display (form1_player.cpp) ----
public slots:
    void b_skip_back_Click();
    void b_backward_Click();
    void b_play_Click();
    void b_forward_Click();
    void b_skip_ahead_Click();
    void radio_pspeed_slow_CheckedChanged();
    void radio_pspeed_norm_CheckedChanged();
    void radio_pspeed_fast_CheckedChanged();
    void timer_Tick();
    void trackBar_Scroll();
    void trackBar_ValueChanged();
    void checkBox_showorigin_CheckedChanged();
    void cb_showboxarea_CheckedChanged();
    void checkBox_showmarkers_CheckedChanged();
    void cb_showroi_CheckedChanged();
    void pictureBoxDone_MouseDown(int x, int y, Qt::MouseButton button);
    void pictureBoxDone_MouseMove(int x, int y, Qt::MouseButtons buttons);
    void pictureBoxDone_MouseUp(int x, int y, Qt::MouseButton button);
    void pictureBoxDone_MouseClick(int x, int y, Qt::MouseButton button);
    void pictureBoxDone_MouseLeave();

public:
    void showDisp();
    void showTrackInfo();
    void drawMarked(bool all, int st, int lst, cv::Scalar color);
    // Paints the cell of frame f on image (the caller's pixels) and shows image in view.
    void drawTrackbarLine(cv::Mat& image, velkor::ImageView* view, int f, cv::Scalar color);
    void DrawMatResizedC3(const cv::Mat& image, velkor::ImageView* view);
    void DrawMatResizedC1(const cv::Mat& image, velkor::ImageView* view);
    // Steps of the player; mark correction steps forward after a click too.
    void movePlayerPosForward(double n);
    void movePlayerPosBack(double n);
    // The timeline bar with the current frame's cell in cyan, painted on a copy of trackbarImg.
    void showCurrentFrameMarker();
    // The done bar after the marks changed: the target look when a range is chosen, else plain.
    void refreshDoneBar();

private:
    void stopPlayback();
    void jumpToErrorFrame(const velkor::JumpStep& jump);
    // The frame showDisp fetched last, reused while the same frame of the same video is shown
    // so that redrawing overlays (pointer moves in box or ROI mode) does not decode again.
    cv::Mat disp_frame_;
    int disp_frame_index_ = -1;
    std::weak_ptr<velkor::FrameSource> disp_frame_video_;
    void forgetShownFrame();
    cv::Mat frameForView();

    // ---- Background (form1_background.cpp) ----
public slots:
    void b_1stimage_Click();
    void b_2ndimage_Click();
    void b_3rdimage_Click();
    void b_createbackground_Click();
    void b_showbackground_Click();
    void b_savebcgdimage_Click();
    void b_loadbackground_Click();
    void b_autobackground_Click();

    // ---- Aquarium box and mouse on the main view (form1_box_mouse.cpp) ----
public slots:
    void b_set_boxarea_Click();
    void pictureBox_MouseDown(int x, int y, Qt::MouseButton button);
    void pictureBox_MouseMove(int x, int y, Qt::MouseButtons buttons);
    void pictureBox_MouseUp(int x, int y, Qt::MouseButton button);
    void cb_zoomin_CheckedChanged();
    void textBox_boxarea_width_PreviewKeyDown(int key);
    void textBox_boxarea_height_PreviewKeyDown(int key);

    // ---- Several arenas in one video (form1_arenas.cpp) ----
public slots:
    void b_set_arenas_Click();
    void b_add_arena_Click();
    void b_clear_arenas_Click();
    void b_detect_wells_Click();
    void b_remove_arena_Click();

public:
    // The well in focus, which every per-fish action, the zoom and the per-well readings act on:
    // the one the pointer was last over while not zoomed, or chosen in the wells table or by the
    // error navigation. 0 with a single aquarium.
    int focusedArena() const;
    const cv::Rect& zoomBox() const { return session.arenas[focusedArena()].aquarium.aquabox; }
    // The frames the timeline marks red and the error navigation visits: lost in any arena that
    // holds a fish.
    std::vector<int> lostFrames() const;
    // True while arenas stand in for the single aquarium.
    bool arenasInUse() const { return arenas_chosen_ || session.arenas.size() > 1; }
    // The index of the arena under view point p (the first with one arena), or -1.
    int arenaUnderPointer(cv::Point p) const;

private:
    void connectArenaControls();
    // A newly loaded video starts with its single aquarium.
    void forgetArenas();
    // The aquarium the box tools edit: the dragged arena box while arenas are being drawn.
    velkor::AquariumState& draggedAquarium();
    void releaseArenaBox();
    // Remembers the arena under view point p while the view is not zoomed, for the zoom.
    void followPointerArena(cv::Point p);
    void startArenaDrag(bool grid);
    // True when the arenas may not change now; with results, after the user declined to lose them.
    bool refuseArenaChange();
    // Every arena's results and corrections go, and the controls that work on them close.
    void discardResults();
    void takeArenas(std::vector<velkor::Arena> arenas);
    // The grid boxes and the round-wells box show the arenas as they are (from a file, say).
    void showArenaLayout();
    // "Measure:", or "Diameter:" over round wells.
    void showRealSizeCaption();
    // The cells of a grid dragged as box: the plate's wells when the background shows them there,
    // else the box divided evenly.
    std::vector<cv::Rect> gridArenaCells(const cv::Rect& box, int rows, int cols);
    // A right-button drag inside an arena moves it while arenas may still change.
    void startArenaMove(cv::Point view_point);
    void moveArenaTo(cv::Point view_point);
    void finishArenaMove();
    // Logs the arenas a run over frames first … last found no fish in.
    void reportEmptyArenas(int first, int last);
    enum class ArenaDrag { None, Grid, Add };
    ArenaDrag arena_drag_ = ArenaDrag::None;
    velkor::AquariumState arena_box_;
    // The single aquarium that Clear brings back, kept while arenas replace it.
    velkor::AquariumState single_aquarium_;
    bool arenas_chosen_ = false;
    int focused_arena_ = 0;
    // The arena a right-button drag moves (-1: none), its box, and the view as it was at the press.
    int moving_arena_ = -1;
    cv::Rect moving_from_;
    cv::Rect moving_view_box_;
    velkor::ViewLayout moving_layout_;

    // ---- Size calibration (form1_calibration.cpp) ----
public slots:
    void b_startsize_Click();
    void trackBar_sizebinary_Scroll();
    void b_check_Click();
    void b_setsize_Click();
    void cb_usebinval_CheckedChanged();
    void b_autosize_Click();

private:
    // The part of the frame the calibration previews and measures: the aquarium's rectangle given,
    // or with several arenas all of them.
    cv::Rect calibrationBox(const cv::Rect& aquarium) const;
    // With several arenas: each measured on its own (see calibrateArenas), at the threshold the
    // slider shows unless it still shows the median of the wells' automatic ones.
    void calibrateEveryArena(const cv::Mat& grey);
    // The threshold Auto last put on the slider for a plate; while the slider keeps it, each well
    // keeps its own automatic threshold.
    std::optional<int> auto_threshold_;
    // Each arena holds its own calibration; otherwise a run gives every arena the first one's.
    bool arenas_calibrated_ = false;

    // ---- Tracking run (form1_tracking.cpp) ----
public slots:
    void b_track_exec_Click();
    // Bright fish and tail tip are kept with the session.
    void searchChoicesChanged();
    void bgworker_tracking_ProgressChanged(int percent);
    void bgworker_tracking_RunWorkerCompleted();

public:
    // The fish's contrast the user chose (cb_brightfish), for the background and the search.
    velkor::FishContrast fishContrast() const;
    // The tail the user chose to track (cb_tailtip), for the search and the joints.
    velkor::TailRule tailRule() const;
    // The midline the joints follow: the traced one while cb_tailtip is checked.
    velkor::MidlineRule midlineRule() const;
    // True, after telling the user, while a tracking run is active; waits for a cancelled run's
    // worker to stop otherwise. Handlers that change what the worker reads or writes ask first.
    bool refuseWhileTracking();
    // A press in the main view in normal mode: corrects the head or tail of the frame shown.
    void markCorrectionPress(int x, int y, Qt::MouseButton button);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Declared before the runs, so it outlives the workers they join on destruction.
    WorkerNotices worker_notices_;
    struct TrackingRun;
    // The body of a run's worker thread: tracks the run's own copy of its input and posts
    // progress, the tracked frames and the end as notices. It never touches the session.
    void bgworker_tracking_DoWork(TrackingRun& run);
    // The last run started, kept until its worker has been joined and its completion handled.
    std::shared_ptr<TrackingRun> tracking_run_;
    // Joins the worker of a run that was cancelled or has ended and completes the run at once
    // when its completion notice has not reached the window yet.
    void finishTrackingRun();

    // Notices of the worker of run id; those of an earlier run are dropped.
    void trackingRunProgress(int id, int percent, const std::vector<velkor::TrackedFrame>& frames);
    void trackingRunEnded(int id);

    // An automatic background being built on a worker thread (form1_auto_background.cpp).
    struct BackgroundRun;
    std::shared_ptr<BackgroundRun> background_run_;
    void backgroundRunProgress(int id, int percent);
    void backgroundRunEnded(int id);
    // Joins the worker and takes its background when it fits the video still loaded.
    void finishBackgroundRun();

public:
    // True while an automatic background is being built.
    bool buildingBackground() const { return background_run_ != nullptr; }

private:
private slots:
    // Hands every notice the workers have posted to its handler, in order.
    void drainWorkerNotices();

public:
    // ---- ROI editor and ROI analysis (form1_roi.cpp) ----
public slots:
    void b_addROI_Click();
    void textBox_roi_ltx_PreviewKeyDown(int key);
    void textBox_roi_lty_PreviewKeyDown(int key);
    void textBox_roi_width_PreviewKeyDown(int key);
    void textBox_roi_height_PreviewKeyDown(int key);
    void comboBox_ROI_SelectedValueChanged();
    void b_clearroi_Click();
    void rb_roitop_CheckedChanged();
    void rb_roibottom_CheckedChanged();
    void rb_roiright_CheckedChanged();
    void rb_roileft_CheckedChanged();
    void tb_roiangle_TextChanged();
    void comboBox_roianal_SelectedIndexChanged();
    void b_execanal_Click();
    void b_save_roianal_Click();
    void b_anal_result_to_clip_Click();

public:
    // The press and release of the main view in ROI mode.
    void roiPress(int x, int y);
    void roiRelease();
    // Shows ROI_realsize[number] in the four millimetre boxes.
    void showROIsize(int number);

    // ---- Exports (form1_exports.cpp) ----
public slots:
    void b_saveresultdata_Click();
    void b_result_to_clip_Click();
    // The tracks as pose files for analysis pipelines, over the result file's frames.
    void b_savepose_csv_Click();
    void b_savepose_h5_Click();
    void b_saveparamfile_Click();
    void cb_box_area_CheckedChanged();
    void cb_roinum_area_CheckedChanged();
    void cb_date_exp_CheckedChanged();
    void tb_exp_date_Enter();
    void tb_exp_date_Leave();
    void b_savemarksonoriginal_Click();
    void bgworker_writevideo_ProgressChanged(int percent);
    void bgworker_writevideo_RunWorkerCompleted();
    void b_cancel_writevideo_Click();
    void button1_Click();

private:
    void savePoseFile(bool h5);
    // Waits for the annotated-video worker, if one runs; destroying the window calls it.
    void stopVideoExportWorker();
    // Stops a running export at its next frame and waits for it; nothing of it stays on disk.
    void cancelVideoExportWorker();
    // The running video export (its copied job, target path, outcome and thread); null when idle.
    struct VideoExportRun;
    std::shared_ptr<VideoExportRun> writevideo_run_;
    // The body of the export's worker thread: writes the run's own copy of the job and posts
    // progress and the end as notices.
    void bgworker_writevideo_DoWork(VideoExportRun& run);

    // ---- Loading a settings file (form1_settings_load.cpp), with the steps it shares ----
public slots:
    void b_loadparameter_Click();

public:
    // What a drawn aquarium box enables once stored (form1_box_mouse.cpp).
    void aquariumBoxSet();
    // Box, arena and reference point mode keep the user on the frame shown until the release.
    void setNavigationEnabled(bool enabled);
    // Leaves size calibration mode as a confirmed size does (form1_calibration.cpp).
    void endCalibrationMode();

private:
    // Connects the load button; the group opens with the first video.
    void connectSettingsLoad();
    // Shows the last loaded settings file and what it applied, in the current language.
    void showLoadedSettings();
    QString loaded_settings_file_;
    std::vector<std::pair<QString, QString>> loaded_settings_items_;  // Japanese, English

    // ---- Error finding and corrections (form1_errors.cpp) ----
public:
    QPushButton* b_swapheadtail = nullptr;
    QPushButton* b_swapheadtail_range = nullptr;
    QPushButton* b_loadresultdata = nullptr;
    // After a run ends or is cancelled: the lost frames become the error list, and the error
    // buttons and the smoothing group follow it.
    void errorsAfterRun();
    // Frames corrected by hand (clicks and swaps); the tail smoother keeps them.
    const std::set<int>& correctedFrames() const { return corrected_frames_; }
    std::size_t undoDepth() const { return history_.size(); }

public slots:
    void b_detecterror_Click();
    void b_swapheadtail_Click();
    void b_swapheadtail_range_Click();
    void b_smooth_exec_Click();
    void undoCorrection();
    // Reads a tracking result file back into the results of the open video, as one undoable step.
    void b_loadresultdata_Click();

private:
    // Marks the results as present and opens the controls that work on them, as a run's end does.
    void openResultControls();
    void connectErrorControls();
    // Runs edit on the results of arena as one undoable correction.
    void applyCorrection(int arena, const std::function<void(velkor::TrackResults&, std::set<int>&)>& edit);
    // The ROIs as they count in arena: as drawn, or moved into it from the well each was drawn in.
    velkor::RoiSet placedRois(int arena) const;
    // " (well 3)" after a log line about one well of a plate; nothing with a single aquarium.
    QString inWell(int arena) const;
    // Keeps a click correction made by markCorrectionPress on frame, given the state before it.
    void recordClickCorrection(const velkor::TrackResults& before, const std::set<int>& corrected_before,
                               int frame, int arena = 0);
    // The history belongs to one opened video; it is dropped when another one is loaded.
    void forgetCorrectionsOfOtherVideo();
    bool correctionsOpen();
    // The error navigation's frames, each with the wells at fault in it (0-based, ascending).
    void setErrorList(const std::map<int, std::vector<int>>& wells_at_fault);
    // The frames where the fish of a well that holds one was lost, each with those wells.
    std::map<int, std::vector<int>> lostFramesByWell() const;
    std::map<int, std::vector<int>> error_wells_;
    velkor::CorrectionHistory history_;
    std::set<int> corrected_frames_;
    // The frames corrected by hand in the arenas after the first, and per undo step its arena.
    std::map<int, std::set<int>> arena_corrected_;
    std::set<int>& correctedFramesOf(int arena);
    std::weak_ptr<velkor::FrameSource> corrections_video_;

    // ---- The session file kept beside the video (form1_session.cpp) ----
public:
    // Writes what changed in the set-up and results since the last write; a failure is logged
    // once until a write succeeds again.
    void saveSession();
    // The session file in use (where the next write goes).
    QString sessionFilePath() const { return QString::fromStdString(session_saver_.path()); }

private:
    // now: write what changed at once; otherwise (the timer) only once the saver says it is due.
    void saveSessionNowOrWhenDue(bool now);
    // Starts saving for the video just loaded and offers to restore its earlier session.
    void startSessionForVideo();
    void restoreSession(const velkor::SessionSnapshot& snapshot, const std::string& path);
    velkor::SessionSaver session_saver_;
    QTimer* session_timer_ = nullptr;
    bool session_save_failed_ = false;
    // ---- Midline joints and the measures tab (form1_joints.cpp, form1_measures.cpp) ----
public:
    QLabel* label_numjoints = nullptr;
    QSpinBox* bonecalc_num_joints = nullptr;
    QWidget* tab_measures = nullptr;
    QPushButton* b_exec_measures = nullptr;
    QLabel* label_measures_summary = nullptr;
    velkor::ImageView* pictureBox_trajectory = nullptr;
    velkor::ImageView* pictureBox_heatmap = nullptr;
    QChartView* chart_speed = nullptr;
    // The tail angle over time with the bouts shaded, under the speed when there are joints.
    QChartView* chart_tail = nullptr;
    QPushButton* b_save_measures = nullptr;
    QPushButton* b_measures_to_clip = nullptr;
    QPushButton* b_save_trajectory = nullptr;
    QPushButton* b_save_heatmap = nullptr;
    QPushButton* b_save_speedplot = nullptr;
    QPushButton* b_save_joints = nullptr;
    QPushButton* b_save_bouts = nullptr;
    // With several arenas: the bin of the activity table and the plate picture, which takes the
    // heat map's place beside the trajectory.
    QLabel* label_bin = nullptr;
    QSpinBox* numericUpDown_bin = nullptr;
    velkor::ImageView* pictureBox_plate = nullptr;
    // The joints computed for the frames of their well whose head and tail are still those they
    // were computed from; jointsPerArena() puts them at their well's index.
    std::map<int, std::vector<cv::Point2d>> validJoints() const;
    std::vector<velkor::MidlinesByFrame> jointsPerArena() const;
    // The well the joints were computed in.
    int jointsArena() const;
    // The joints of the frame shown; empty when none were computed for it.
    std::vector<cv::Point2d> shownJoints() const;
    bool computingJoints() const { return joints_run_ != nullptr; }
    // The measures last shown on the tab.
    const velkor::Measures& shownMeasures() const { return measures_; }

public slots:
    void b_getbone_all_Click();
    void b_getbone_frame_Click();
    void b_exec_measures_Click();
    void b_save_measures_Click();
    void b_measures_to_clip_Click();
    void b_save_trajectory_Click();
    void b_save_heatmap_Click();
    void b_save_speedplot_Click();
    void b_save_joints_Click();
    void b_save_bouts_Click();

private:
    void createJointsControls();
    void createMeasuresControls();
    void jointsChunk();
    void endJointsRun(bool completed);
    bool hasTrackedFrames();
    velkor::Measures currentMeasures() const;
    velkor::RunPictures currentPictures() const;
    void savePicture(const cv::Mat& image, const std::string& suffix);
    velkor::JointsByFrame joints_;
    std::weak_ptr<velkor::FrameSource> joints_video_;
    int joints_arena_ = 0;
    // Starts joints for the well in focus; those of another well or video are dropped.
    void startJointsOfFocusedWell();
    struct JointsRun;
    std::shared_ptr<JointsRun> joints_run_;
    velkor::Measures measures_;

    // ---- The wells tab (form1_wells.cpp) ----
public:
    QWidget* tab_wells = nullptr;
    QTableWidget* table_wells = nullptr;
    // Rebuilds the table from the arenas; called wherever their state, results or errors change.
    void refreshWellsTable();

public slots:
    void table_wells_CellClicked(int row, int column);

private:
    void createWellsControls();
    // Marks a well empty (never searched, never an error) or takes the mark back.
    void markWellEmpty(int row, bool empty);
    bool filling_wells_table_ = false;
    // Each well's measures summary once the measures tab computed them for the plate.
    std::vector<velkor::MeasureSummary> well_measures_;
};
