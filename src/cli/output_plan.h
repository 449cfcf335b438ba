#pragma once

#include <string>
#include <vector>

#include "cli/track_options.h"
#include "cli/track_video.h"

namespace velkor::cli {

// Where every video's files go, decided before any work.
struct OutputPlan {
    std::vector<VideoOutputs> outputs;  // one per video, in the order given
    std::vector<std::string> renamed;   // one line per video whose files got its folder's name
    Outcome refusal;                    // not ok: nothing may run, this is why
};

// One file a run reads or writes, with what the user gave that names it, so that a message can
// say where each of two names of one file comes from.
struct PlannedFile {
    std::string path;
    std::string option;  // "--joints"; empty for an input video and for names the run chose
    std::string given;   // the option's value, or the video, as the user typed it
    std::string what;    // "arenas file", "result file": said where no option names the file
    std::string detail;  // how the name follows from what was given ("for arena 1"); empty: as given
    bool input = false;
    std::size_t video = 0;  // whose output it is, in the order of the run's videos
};

// The number of arenas the options set up, known before a video is opened; 0 when the wells
// are found on each video's background.
int plannedArenas(const TrackOptions& options);

// Every file a run reads: the videos, the background image, the settings and arenas files.
std::vector<PlannedFile> plannedInputs(const TrackOptions& options);

// Every file the run of video writes with arenas arenas; with 0 arenas, those that do not depend
// on their number.
std::vector<PlannedFile> plannedOutputs(const TrackOptions& options, const std::string& video,
                                        const VideoOutputs& outputs, int arenas);

// The first file named twice among files (inputs may be read twice), said in one line that names
// both as the user gave them; ok when every file is named once. videos are the run's videos.
Outcome findCollision(const std::vector<PlannedFile>& files, const std::vector<std::string>& videos);

// The same for one video's files and the run's inputs, once the number of its arenas is known.
Outcome checkVideoFiles(const TrackOptions& options, const std::string& video, const VideoOutputs& outputs,
                        int arenas);

// Videos whose file names would land on the same file in one folder get their parent folder's
// name in front ("a/clip.avi" -> "a_clip.avi_tracking.txt"). The plan is refused when a file is
// both read and written (an output is a video, the background image, the settings or arenas
// file) or written twice, the names each arena's and each video's files derive included.
OutputPlan planOutputs(const TrackOptions& options);

}  // namespace velkor::cli
