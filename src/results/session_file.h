#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "results/atomic_file.h"
#include "workset/tracking_session.h"

namespace velkor {

// Everything needed to go on with a video after the window closed or the process died: which
// video it belongs to, the set-up and the results. The background image is kept in its own PNG
// beside the session file.
struct SessionSnapshot {
    std::string video_name;
    cv::Size frame_size;
    int num_frames = 0;
    std::string saved_at;  // local time, "2026-12-13 20:15:04"

    bool background_set = false;
    cv::Rect boxarea, aquabox;
    bool box_area_set = false;
    cv::Point real_size{150, 150};
    cv::Point refpoint;
    bool reference_point_set = false;
    int size_fish = 300;
    int bin_threshold = 1;
    ArenaShape shape = ArenaShape::Rectangle;
    bool marked_empty = false;
    SearchChoices search;

    struct Roi {
        cv::Rect pixels, real;
        int wall = 0;
        double angle = 0.0;
        bool operator==(const Roi&) const = default;
    };
    std::vector<Roi> rois;

    TrackResults results;

    // The fields above are the first arena's; these are the others, in order, each with its
    // rectangles, real size, reference point, size_fish, bin_threshold, shape and results. Empty
    // for a single arena and in files written before there were several.
    std::vector<Arena> more_arenas;
};

// The parts of a working set that a session keeps.
SessionSnapshot snapshotOf(const TrackingSession& session);

// Every arena the snapshot holds, the first one made of the snapshot's own fields; what a restore
// puts in TrackingSession::arenas (calibration beyond size_fish and bin_threshold at its defaults).
std::vector<Arena> sessionArenas(const SessionSnapshot& snapshot);

// The file's text without and with its first line (format and time): two snapshots that differ
// only in saved_at have the same body.
std::string sessionBody(const SessionSnapshot& snapshot);
std::string sessionText(const SessionSnapshot& snapshot);

enum class SessionReadStatus {
    Read,
    Missing,      // no file, or it cannot be opened
    NotASession,  // the first line is not a session's
    BadLine,      // a line that cannot be read; bad_line names it
    CutShort,     // the closing line is missing: the file was not written to its end
    OtherVideo,   // it belongs to a video of another frame size or frame count
    OutOfFrame,   // a box, ROI, point or frame number lies outside the video it names
};

struct SessionRead {
    SessionReadStatus status = SessionReadStatus::Read;
    int bad_line = 0;  // 1-based
    SessionSnapshot snapshot;
    // A mark or point named a frame outside 0 ... frames - 1; it is not in the snapshot.
    bool frames_outside = false;
    bool ok() const { return status == SessionReadStatus::Read; }
};

SessionRead parseSessionText(const std::string& text);

// Reads a session file and checks that it belongs to a video of this frame size and count.
SessionRead readSessionFile(const std::string& path, cv::Size frame_size, int num_frames);

// "fish.mp4.velkor-session" beside the video; ".velkor-session" inside a folder of frames.
std::string sessionPathBeside(const std::string& video_path);
// A name inside folder made unique per video path, for videos in folders that cannot be written.
std::string sessionPathIn(const std::string& folder, const std::string& video_path);
// The background image kept with a session file.
std::string sessionBackgroundPath(const std::string& session_path);

// Keeps one video's session file up to date: save() writes only what changed since the last
// write, atomically, beside the video or, when that folder cannot be written, in the fallback
// folder. The background PNG is rewritten only when the image changed. It keeps a copy of the
// results last written to tell a change, not their text.
class SessionSaver {
public:
    // Starts on a newly loaded video; nothing is written until save() sees results.
    void start(const std::string& video_path, const std::string& fallback_folder);
    // Stops saving (no video, or the user refused a file that must not be overwritten).
    void stop();

    // Writes the session if there are results (tracked: a run ended or results were loaded) and
    // anything changed; Written also when there was nothing to write. now is the time text
    // stored in the file.
    WriteResult save(const TrackingSession& session, bool tracked, const std::string& now);
    // The same for a timer: does nothing before nextDue(), which each save sets so that checking
    // and writing a long video's results take at most a twentieth of the time.
    WriteResult saveWhenDue(const TrackingSession& session, bool tracked, const std::string& now,
                            std::chrono::steady_clock::time_point at);
    std::chrono::steady_clock::time_point nextDue() const { return next_due_; }

    // The file last written, or where the next write goes.
    const std::string& path() const { return path_; }
    bool active() const { return !video_path_.empty(); }

private:
    WriteResult writeIfChanged(const TrackingSession& session, const std::string& now);
    bool unchangedSinceWritten(const TrackingSession& session, const std::string& setup) const;

    std::string video_path_, fallback_folder_, path_;
    bool written_ = false;
    std::string last_setup_;                  // the body of the file without results
    std::vector<TrackResults> last_results_;  // per arena
    cv::Mat last_background_;
    std::chrono::steady_clock::time_point next_due_{};
};

// The session file of a video that exists, beside it or in the fallback folder; empty if none.
std::string findSessionFile(const std::string& video_path, const std::string& fallback_folder);

}  // namespace velkor
