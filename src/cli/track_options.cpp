/*
 * Turns the command line into a TrackOptions, or into one line that says why nothing can run.
 * parseTrackOptions first walks the arguments, checking each value by itself, and then checks how
 * the options fit together, so they may come in any order. The second part also reads the settings
 * and arenas files, because later checks depend on what they hold. The number helpers just return
 * false on bad text and leave the wording to the branch that knows the option. Limits that depend
 * on a video's frame size or length are not tested here, as no video has been opened.
 */
#include "cli/track_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "analysis/joints.h"
#include "cli/analysis_outputs.h"
#include "workset/arena_layout.h"
#include "workset/input_file.h"

namespace velkor::cli {

namespace {

// Reads the whole text as one decimal number and changes value only on success. "12" gives 12,
// while "12px" and "1.5" stop before the end of the text and are refused. strtol skips leading
// blanks and takes a sign, so "+7" passes.
bool parseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it on success, so an error left by an
    // earlier call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Where long is wider than 32 bits, 3000000000 converts without error and the range test
    // refuses it; where it is not, errno does. The lower bound is written as a subtraction because
    // 2147483648 does not fit a 32-bit long.
    if (errno != 0 || *end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return false;
    value = static_cast<int>(v);
    return true;
}

// In "10,20,30" the commas at 2 and 5 cut out "10" and "20", and the rest after the last comma is
// "30". An empty piece fails parseInt, so "1,,3" and "1,2," are refused. After a failure values
// holds the numbers read so far, so callers use it only when this returns true.
bool parseIntList(const std::string& text, size_t count, std::vector<int>& values) {
    values.clear();
    size_t pos = 0;
    for (;;) {
        const size_t comma = text.find(',', pos);
        int v = 0;
        if (!parseInt(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), v))
            return false;
        values.push_back(v);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    // Compared after the whole text is read, so too many numbers are refused as well as too few.
    // Callers may index up to count - 1 once this is true.
    return values.size() == count;
}

// A finite number from low to high, written whole ("25x" and "inf" are refused).
bool parseNumber(const std::string& text, double low, double high, double& value) {
    // Needed because strtod converts nothing here and leaves end at the terminator, which would
    // pass for a complete 0.
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The test for a finite value also covers "1e999", which overflows to infinity, and "nan",
    // which would slip through both range comparisons because they are false for it. The bounds
    // themselves are allowed.
    if (*end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
    value = v;
    return true;
}

// Fifteen digits keep round limits readable in messages: 1000000 prints as it is, where a plain %g
// would give 1e+06, and 0.1 does not grow a tail of digits.
std::string numberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Inputs far larger than any real one are refused before they are read.
constexpr std::uintmax_t kLargestArenasFile = 1u << 20;
// In bytes: 1 GiB for the image, against 1 MiB for the arenas file.
constexpr std::uintmax_t kLargestBackgroundImage = std::uintmax_t{1} << 30;

// The sizes are compared first because the subtraction would wrap around for a text shorter than
// end. Case counts: "A.CSV" does not end with ".csv".
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Whether the run has, or may have, more than one arena. Wells without a grid count as several
// because their number is not known yet; a 1x1 grid says there is one. Arenas from the settings
// count only when neither --arenas nor --grid was given, so --grid 1x1 turns a settings file with
// several arenas into a run with one. It reads arena_rects and settings_contents, so it gives the
// right answer only after both files have been read. plannedArenas follows the same precedence and
// must change with it.
bool severalArenas(const TrackOptions& o) {
    if (o.wells_auto) return !o.grid || o.grid->first * o.grid->second > 1;
    return o.arena_rects.size() > 1 || (o.grid && o.grid->first * o.grid->second > 1) ||
           (!o.grid && o.arena_rects.empty() && o.settings_contents &&
            o.settings_contents->arenas.size() > 1);
}

// Fills rects in the order of the lines, which becomes the arenas' order. The first bad line ends
// the reading with its number in the message, and rects then holds the arenas before it.
Outcome parseArenasText(const std::string& text, std::vector<cv::Rect>& rects) {
    rects.clear();
    std::istringstream lines(text);
    std::string line;
    // The number goes up for comments and blank lines too, so it matches what a text editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        // The comment is cut before blanks are removed and the line is tested for being empty, so
        // "0,0,50,50 # left" keeps its rectangle and a line with a comment alone is skipped.
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        // Blanks go everywhere, so "0, 0, 50, 50" is accepted, and so is the carriage return that
        // Windows line ends leave behind. The parameter is unsigned because isspace is undefined
        // for negative char values.
        line.erase(std::remove_if(line.begin(), line.end(), [](unsigned char c) { return std::isspace(c); }),
                   line.end());
        if (line.empty()) continue;
        std::vector<int> r;
        // The list is parsed first in the condition, which guarantees four numbers before r is
        // indexed.
        if (!parseIntList(line, 4, r) || r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0)
            return failed(Failure::Options,
                          "line " + std::to_string(number) +
                              " is not X,Y,W,H with X and Y of 0 or more and W and H above 0");
        rects.emplace_back(r[0], r[1], r[2], r[3]);
    }
    // An empty list elsewhere means that no arenas file was given, so a file with nothing but
    // comments would quietly be ignored if it were accepted.
    if (rects.empty()) return failed(Failure::Options, "no arena in it");
    return {};
}

// hardware_concurrency may return 0 when the number is unknown, and a single core halves to 0;
// both become 1. Eight give 4.
int defaultJobs() { return std::max(1, static_cast<int>(std::thread::hardware_concurrency() / 2)); }

// The numbers in this text, such as 0..254, 2 to 20 or the default of 11 points, are typed by
// hand. When a limit or a default changes in the checks or in TrackOptions, it has to be changed
// here too.
const char* trackUsage() {
    return "Usage: velkor-track VIDEO... [options]\n"
           "Tracks the head and tail of one fish in every frame of each VIDEO (AVI or MP4, or a\n"
           "folder of numbered image frames: TIFF 8/16-bit, PNG, PGM/PPM, BMP, JPEG) and writes\n"
           "the tracking result file, the same file the window's \"Save results\" writes.\n"
           "\n"
           "Background (default: built from 30 frames spread over the tracked range; a fish that\n"
           "rests in one place is taken out where the brighter frames show the floor):\n"
           "  --background PNG          use this image (read as grey; must have the frame size)\n"
           "  --background-frames I,J,K build it from these three frame indices\n"
           "Fish size (default: a threshold chosen on the calibration frame's background\n"
           "difference inside the aquarium, clear of the noise; the threshold and size used are\n"
           "printed, with a warning when the size cannot be one fish):\n"
           "  --fish-size S             fish area in pixels (S > 0); the threshold that tells a\n"
           "                            fish from noise is still chosen on the calibration frame\n"
           "  --threshold T             count the pixels whose difference exceeds T (0..254)\n"
           "  --calibration-frame F     frame used to measure the size (default: the start frame)\n"
           "Set-up from the window:\n"
           "  --settings FILE           take the aquarium, its real size, the fish size, the\n"
           "                            threshold and the ROIs from a settings file the window\n"
           "                            saved (it must be for the video's frame size); options\n"
           "                            given beside it win\n"
           "Region and frames:\n"
           "  --aquarium X,Y,W,H        aquarium rectangle in video pixels (default: whole frame);\n"
           "                            it must lie inside the frame\n"
           "  --search aquarium|whole-frame\n"
           "                            look for the fish inside the aquarium only (default) or\n"
           "                            over the whole frame\n"
           "  --fish dark|bright        a fish darker than the floor (default) or brighter, as\n"
           "                            dark-field or infrared lighting shows it\n"
           "  --start F                 first frame to track (default 0)\n"
           "  --real-size W,H           the aquarium's (or each arena's) width and height in mm\n"
           "Several arenas (a plate's wells, tanks side by side), one fish each, in one pass:\n"
           "  --arenas FILE             one X,Y,W,H line per arena (# comments, blank lines skipped)\n"
           "  --grid RxC                R rows by C columns of equal cells over --aquarium (or\n"
           "                            the whole frame), numbered row by row from the top left\n"
           "  --wells auto              find the plate's wells on the background (inside\n"
           "                            --aquarium when given, --grid RxC as a hint) and track\n"
           "                            each well as an arena, round or square as found; they are\n"
           "                            written as <video>_wells.txt beside the results, an\n"
           "                            --arenas file for later runs\n"
           "  --arena-shape rect|circle each arena's rectangle, or the circle inscribed in it\n"
           "                            (with --wells, instead of the shape found)\n"
           "  --bin S                   activity bins of S seconds in the measures (default 60;\n"
           "                            no shorter than a frame)\n"
           "                            With several arenas --out names a folder (made if missing)\n"
           "                            that receives <video>_arena01_tracking.txt ... and the one\n"
           "                            table of all of them, <video>_arenas.csv\n"
           "  --fps F                   frame rate of a folder of image frames (default 30, at\n"
           "                            most 1000000)\n"
           "Output:\n"
           "  --format txt|csv          TAB- or comma-separated (default txt, or csv when --out\n"
           "                            names a .csv file)\n"
           "  --out FILE                result file (default: <video file name>_tracking.txt or\n"
           "                            .csv beside the video); with several videos FILE must be\n"
           "                            an existing folder, which receives the default names\n"
           "  --suspicious FILE         write the frames where the fish was lost, one per line;\n"
           "                            with several arenas frame,arena lines, an empty arena\n"
           "                            once as \"# arena N: no fish found\" before them;\n"
           "                            with several videos an existing folder, which receives\n"
           "                            <video file name>_suspicious.txt\n"
           "  --pose-csv FILE           write the tracks for analysis pipelines as a pose CSV:\n"
           "                            header rows scorer (velkor), bodyparts (head, the joints\n"
           "                            when computed, tail) and coords (x, y, likelihood), then\n"
           "                            one row per frame, NaN with likelihood 0 where the fish\n"
           "                            was lost; with several videos an existing folder, which\n"
           "                            receives <video file name>_pose.csv\n"
           "  --pose-h5 FILE            the same as an analysis HDF5 file: tracks (tracks x 2 x\n"
           "                            body parts x frames, float64), point_scores, node_names,\n"
           "                            track_names; in a folder <video file name>_pose.h5\n"
           "  --roi-analysis FILE       write the ROI analysis of every ROI of --settings over the\n"
           "                            tracked frames, as the window saves it; with several\n"
           "                            videos or ROIs FILE must be an existing folder, which\n"
           "                            receives <video name>_ROI_<x>_<y>_<w>_<h>.txt\n"
           "Tail and midline:\n"
           "  --tail tip|body-end       the tail point stored: the end of the thresholded body\n"
           "                            (default body-end), or the tip of the tail traced from\n"
           "                            the head along the body into its faint end (tip)\n"
           "  --joints FILE             the midline of every frame where the fish was found: one\n"
           "                            line per frame, the frame index then x and y of each point\n"
           "                            from the head (first) to the stored tail (last), TAB-\n"
           "                            separated, as the window saves its joints; with several\n"
           "                            videos an existing folder, which receives\n"
           "                            <video file name>_joints.txt; with several arenas one file\n"
           "                            per arena, FILE with _arena01 ... before its extension\n"
           "  --joints-count N          points per frame, head and tail included (default 11 =\n"
           "                            10 segments; 2 to 20)\n"
           "  --bouts FILE              the swim bouts told from the tail angle of the midlines:\n"
           "                            bout,start_frame,end_frame,duration_s,\n"
           "                            max_tail_angle_deg,beats,distance_mm; with several\n"
           "                            videos an existing folder, which receives\n"
           "                            <video file name>_bouts.csv; with several arenas one file\n"
           "                            per arena, as --joints. With --joints or --bouts the\n"
           "                            measures also hold the tail angle and the bout summary\n"
           "Several videos:\n"
           "  --jobs N                  track N videos at a time (default: one per two cores);\n"
           "                            a video that fails is reported and the others go on,\n"
           "                            and a table sums up every video at the end. Ctrl+C stops\n"
           "                            cleanly: finished videos keep their files, the others\n"
           "                            leave none\n"
           "  --measures FILE|FOLDER    per-frame measures in millimetres (FILE, or\n"
           "                            <video file name>_measures.csv in FOLDER) and the one-row\n"
           "                            summary (FILE_summary.csv, or <video file name>_summary.csv);\n"
           "                            with several arenas one table per arena (_arena01_measures.csv\n"
           "                            ...), the summary with a row per arena and _activity.csv\n"
           "  --pictures FOLDER         <video file name>_trajectory.png and _heatmap.png in FOLDER;\n"
           "                            with several arenas <video file name>_plate.png\n"
           "  --quiet                   no progress bar and no summary lines\n"
           "  --verbose                 also show the video libraries' own log lines\n"
           "  --help                    this text\n"
           "\n"
           "The result file holds the aquarium line and one line per tracked frame. When the run\n"
           "covers every frame of the video all frames are written, otherwise the frames from the\n"
           "start frame to the last frame read. A frame that cannot be read (damaged) is tracked\n"
           "as lost with the previous positions and the run goes on to the real end of the file;\n"
           "the summary line counts such frames and says where a cut-off file ends.\n"
           "\n"
           "When several videos would write files of the same name into one folder, each of them\n"
           "gets its parent folder's name in front (a/clip.avi -> a_clip.avi_tracking.txt), and\n"
           "the summary says so. Nothing runs when an output would be one of the inputs (a video,\n"
           "the background image, the settings or arenas file) or another output, or when names\n"
           "still collide. A video's files are written together or, when one cannot be, none.\n"
           "\n"
           "Exit status: 0 all videos tracked; 1 a video failed (nothing written for it);\n"
           "2 wrong options or outputs, nothing run; 3 all tracked, but frames could not be read;\n"
           "130 interrupted.\n";
}

// Fills o as it goes, so after a failure o is half set and must not be used. An option given twice
// keeps its last value, while videos add up. The result is a single message: the first problem met
// ends the parsing.
Outcome parseTrackOptions(int argc, char** argv, TrackOptions& o) {
    // Kept apart from o.csv, which cannot tell a default from an explicit --format txt; the choice
    // by file extension further down depends on the difference.
    bool format_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not meet it again as an
        // option or a video. It does not look at a leading minus: in "--start -5" the -5 reaches
        // the range check and gets the message about --start, not one about an unknown option.
        auto value = [&](std::string& out) -> bool {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        // The loop goes on after --help, so a wrong argument elsewhere is still reported in place
        // of the help text.
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--background") {
            if (!value(o.background_png)) return failed(Failure::Options, "--background needs an image file");
        } else if (a == "--background-frames") {
            // The count of three is all that is tested; whether the frames exist depends on the
            // video.
            if (!value(v) || !parseIntList(v, 3, o.background_frames))
                return failed(Failure::Options, "--background-frames needs three frame indices I,J,K");
        } else if (a == "--fish-size") {
            // Read into a local first, so the option is set only after the value has passed its
            // check.
            int s = 0;
            if (!value(v) || !parseInt(v, s) || s <= 0)
                return failed(Failure::Options, "--fish-size needs a whole number above 0");
            o.fish_size = s;
        } else if (a == "--threshold") {
            int t = 0;
            // A pixel counts when its difference exceeds the threshold, so 255 would leave none in
            // an 8-bit difference.
            if (!value(v) || !parseInt(v, t) || t < 0 || t > 254)
                return failed(Failure::Options, "--threshold needs a whole number from 0 to 254");
            o.threshold = t;
        } else if (a == "--calibration-frame") {
            int f = 0;
            if (!value(v) || !parseInt(v, f) || f < 0)
                return failed(Failure::Options, "--calibration-frame needs a frame index of 0 or more");
            o.calibration_frame = f;
        } else if (a == "--aquarium") {
            std::vector<int> r;
            // parseIntList comes before the size tests because they index r, which is sure to hold
            // four numbers only after it succeeds. Whether the rectangle lies inside the frame has
            // to wait for the video.
            if (!value(v) || !parseIntList(v, 4, r) || r[2] <= 0 || r[3] <= 0)
                return failed(Failure::Options, "--aquarium needs X,Y,W,H with W and H above 0");
            o.aquarium = cv::Rect(r[0], r[1], r[2], r[3]);
        } else if (a == "--start") {
            if (!value(v) || !parseInt(v, o.start) || o.start < 0)
                return failed(Failure::Options, "--start needs a frame index of 0 or more");
        } else if (a == "--search") {
            if (!value(v) || (v != "aquarium" && v != "whole-frame"))
                return failed(Failure::Options, "--search needs aquarium or whole-frame");
            o.search_whole_frame = v == "whole-frame";
        } else if (a == "--arenas") {
            if (!value(o.arenas_file) || o.arenas_file.empty())
                return failed(Failure::Options, "--arenas needs a file of X,Y,W,H lines");
        } else if (a == "--grid") {
            int rows = 0, cols = 0;
            // "8x12" splits at index 1 into 8 rows and 12 columns. A missing value is mapped to
            // npos as well, so both mistakes end in the same message, and "8x12x2" fails because
            // "12x2" is not a number.
            const std::size_t x = value(v) ? v.find('x') : std::string::npos;
            // The limit of 64 each way keeps the product, taken in several places as an int, at
            // 4096 or less.
            if (x == std::string::npos || !parseInt(v.substr(0, x), rows) ||
                !parseInt(v.substr(x + 1), cols) || rows < 1 || cols < 1 || rows > 64 || cols > 64)
                return failed(Failure::Options, "--grid needs RxC, rows and columns from 1 to 64");
            o.grid = std::pair{rows, cols};
        } else if (a == "--arena-shape") {
            if (!value(v) || !parseArenaShape(v, o.arena_shape))
                return failed(Failure::Options, "--arena-shape needs rect or circle");
            // Noted separately because arena_shape holds a value either way, and with --wells a
            // given shape replaces the one found.
            o.arena_shape_given = true;
        } else if (a == "--wells") {
            if (!value(v) || v != "auto")
                return failed(Failure::Options, "--wells needs auto (the wells found on the background)");
            o.wells_auto = true;
        } else if (a == "--real-size") {
            std::vector<int> wh;
            if (!value(v) || !parseIntList(v, 2, wh) || wh[0] <= 0 || wh[1] <= 0)
                return failed(Failure::Options, "--real-size needs W,H in millimetres, above 0");
            // The point carries a size: x is the width and y the height, in millimetres.
            o.real_size = cv::Point(wh[0], wh[1]);
        } else if (a == "--bin") {
            // The limits are used both in the check and in the message, so the two cannot drift
            // apart.
            if (!value(v) || !parseNumber(v, kShortestBin, kLongestBin, o.bin_s))
                return failed(Failure::Options, "--bin needs a number of seconds from " +
                                                    numberText(kShortestBin) + " to " +
                                                    numberText(kLongestBin));
        } else if (a == "--fish") {
            if (!value(v) || (v != "dark" && v != "bright"))
                return failed(Failure::Options, "--fish needs dark or bright");
            o.fish = v == "bright" ? FishContrast::Bright : FishContrast::Dark;
        } else if (a == "--format") {
            if (!value(v) || (v != "txt" && v != "csv"))
                return failed(Failure::Options, "--format needs txt or csv");
            o.csv = v == "csv";
            format_given = true;
        } else if (a == "--out") {
            // An argument can be present and still empty, as in --out "". It is refused because an
            // empty string in these fields stands for an option that was not given. The other file
            // options do the same.
            if (!value(o.out) || o.out.empty()) return failed(Failure::Options, "--out needs a file name");
        } else if (a == "--suspicious") {
            if (!value(o.suspicious) || o.suspicious.empty())
                return failed(Failure::Options, "--suspicious needs a file name");
        } else if (a == "--pose-csv") {
            if (!value(o.pose_csv) || o.pose_csv.empty())
                return failed(Failure::Options, "--pose-csv needs a file name");
        } else if (a == "--pose-h5") {
            if (!value(o.pose_h5) || o.pose_h5.empty())
                return failed(Failure::Options, "--pose-h5 needs a file name");
        } else if (a == "--settings") {
            if (!value(o.settings) || o.settings.empty())
                return failed(Failure::Options, "--settings needs a settings file");
        } else if (a == "--roi-analysis") {
            if (!value(o.roi_analysis) || o.roi_analysis.empty())
                return failed(Failure::Options, "--roi-analysis needs a file or folder name");
        } else if (a == "--jobs") {
            // Zero must be refused here because further down it marks that --jobs was not given.
            if (!value(v) || !parseInt(v, o.jobs) || o.jobs <= 0)
                return failed(Failure::Options, "--jobs needs a whole number above 0");
        } else if (a == "--measures") {
            if (!value(o.measures) || o.measures.empty())
                return failed(Failure::Options, "--measures needs a file or folder name");
        } else if (a == "--fps") {
            // parseNumber includes its lower bound, so a rate of exactly 0 passes it and needs its
            // own test.
            if (!value(v) || !parseNumber(v, 0.0, kFastestFps, o.fps) || o.fps == 0.0)
                return failed(Failure::Options,
                              "--fps needs a frame rate above 0 and at most " + numberText(kFastestFps));
        } else if (a == "--tail") {
            if (!value(v) || (v != "tip" && v != "body-end"))
                return failed(Failure::Options, "--tail needs tip or body-end");
            o.tail = v == "tip" ? TailRule::Tip : TailRule::BodyEnd;
        } else if (a == "--joints") {
            if (!value(o.joints) || o.joints.empty())
                return failed(Failure::Options, "--joints needs a file or folder name");
        } else if (a == "--joints-count") {
            // The value goes straight into o.joints_count and is checked there; a number out of
            // range stays in it, but the failure ends the run.
            if (!value(v) || !parseInt(v, o.joints_count) || o.joints_count < kMinJoints ||
                o.joints_count > kMaxJoints)
                return failed(Failure::Options, "--joints-count needs a whole number from " +
                                                    std::to_string(kMinJoints) + " to " +
                                                    std::to_string(kMaxJoints));
        } else if (a == "--bouts") {
            if (!value(o.bouts) || o.bouts.empty())
                return failed(Failure::Options, "--bouts needs a file or folder name");
        } else if (a == "--pictures") {
            if (!value(o.pictures) || o.pictures.empty())
                return failed(Failure::Options, "--pictures needs a folder name");
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is not taken as an option and goes on as a video name.
            return failed(Failure::Options, "unknown option " + a + " (see --help)");
        } else {
            // "frames/" names the same folder as "frames", whose name the output files take.
            std::string input = a;
            while (input.size() > 1 && input.back() == '/') input.pop_back();
            // The name is stored as typed apart from trailing slashes, and "/" itself stays whole
            // because the loop stops at one character.
            o.videos.push_back(input);
        }
    }
    // Comes before the checks on videos and files, so --help works alone and reads nothing.
    if (o.help) return {};
    if (o.videos.empty()) return failed(Failure::Options, "no video given (see --help)");
    if (o.fish_size && o.threshold)
        return failed(Failure::Options, "--fish-size and --threshold exclude each other");
    if (!o.background_png.empty() && !o.background_frames.empty())
        return failed(Failure::Options, "--background and --background-frames exclude each other");
    // Looked at before any work, so a bad image is one message and status 2 instead of a failure
    // repeated for each video.
    if (!o.background_png.empty())
        if (const InputFileCheck bg = checkInputFile(o.background_png, kLargestBackgroundImage); !bg.ok())
            return failed(Failure::Options, bg.message("background image"));
    // An explicit --format wins: --out a.csv --format txt stays TAB-separated. Without --format,
    // a.csv switches to commas.
    if (!format_given && endsWith(o.out, ".csv")) o.csv = true;
    // The tail angle runs from the body's axis to the last segment: three points at least.
    if (!o.bouts.empty() && o.joints_count < 3)
        return failed(Failure::Options, "--bouts needs --joints-count of 3 or more");
    // Zero can only mean not given at this point, since the --jobs branch refuses it.
    if (o.jobs == 0) o.jobs = defaultJobs();
    if (!o.settings.empty()) {
        // settings_contents is set only after a good read, so the later tests can take its
        // presence to mean that valid settings were given.
        const SettingsRead read = readSettingsFile(o.settings);
        if (!read.ok())
            return failed(Failure::Options, "settings file " + o.settings + ": " + toString(read.status) +
                                                ", " + read.message());
        o.settings_contents = read.contents;
    }
    // Has to follow the reading of the settings file, because the ROIs are in it.
    if (!o.roi_analysis.empty() && (!o.settings_contents || o.settings_contents->rois.empty()))
        return failed(Failure::Options, "--roi-analysis needs --settings with ROIs");
    // Both would say where the arenas are. A grid beside --wells is allowed, as it serves as a
    // hint there.
    if (o.wells_auto && !o.arenas_file.empty())
        return failed(Failure::Options, "--wells auto and --arenas exclude each other");
    if (!o.arenas_file.empty()) {
        if (o.grid) return failed(Failure::Options, "--arenas and --grid exclude each other");
        std::string text;
        // The size limit is handed to the reader, so an oversized file is refused instead of being
        // loaded into text.
        if (const InputFileCheck read = readTextFile(o.arenas_file, kLargestArenasFile, text); !read.ok())
            return failed(Failure::Options, read.message("arenas file"));
        if (Outcome parsed = parseArenasText(text, o.arena_rects); !parsed.ok()) {
            parsed.message = "arenas file " + o.arenas_file + ": " + parsed.message;
            return parsed;
        }
    }
    // Placed after both files are read, as severalArenas looks at the arenas from each of them.
    // Asked earlier, a settings file with several arenas would count as one.
    if (severalArenas(o) && !o.roi_analysis.empty())
        return failed(Failure::Options, "--roi-analysis works on one aquarium, not on several arenas");
    // Comes last so that the check sees the options in their final state, with the file contents
    // and the defaults filled in.
    return checkAnalysisOptions(o);
}

}  // namespace velkor::cli
