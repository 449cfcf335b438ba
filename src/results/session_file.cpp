#include "results/session_file.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string_view>

#include "workset/arena_layout.h"
#include "workset/file_names.h"

namespace velkor {

namespace {

constexpr std::string_view kFirstWord = "Velkor session 1";
constexpr std::string_view kEndLine = "end";

std::string number(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

void addRect(std::string& line, const cv::Rect& r) {
    for (int v : {r.x, r.y, r.width, r.height}) line += '\t' + std::to_string(v);
}

// A tab and the number, without the temporary strings of std::to_string: results run to
// millions of numbers.
void addField(std::string& out, int value) {
    char buffer[16];
    buffer[0] = '\t';
    const auto end = std::to_chars(buffer + 1, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// A session's text as it is produced: kept whole for a string, or handed to a file in pieces so
// that hours of results never sit in memory as one string.
struct SessionOut {
    std::string text;
    std::function<void(std::string&)> flush;  // writes text away and empties it; none: keep all

    void lineDone() {
        constexpr std::size_t kPiece = 1 << 20;
        if (flush && text.size() >= kPiece) flush(text);
    }
};

template <typename Frames>
void addFrames(SessionOut& out, const char* key, const Frames& frames) {
    out.text += key;
    for (int f : frames) addField(out.text, f);
    out.text += '\n';
    out.lineDone();
}

void addPoints(SessionOut& out, const char* key, const FramePoints& points) {
    for (const auto& [f, p] : points) {
        out.text += key;
        addField(out.text, f);
        addField(out.text, p.x);
        addField(out.text, p.y);
        out.text += '\n';
        out.lineDone();
    }
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        out.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

template <typename T>
bool parse(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Reads fields[first..] as count numbers of type T.
template <typename T>
bool parseAll(const std::vector<std::string_view>& f, std::size_t first, std::size_t count, T* out) {
    if (f.size() != first + count) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!parse(f[first + i], out[i])) return false;
    return true;
}

bool parseRect(const std::vector<std::string_view>& f, std::size_t first, cv::Rect& r) {
    int v[4];
    if (f.size() < first + 4) return false;
    for (int i = 0; i < 4; ++i)
        if (!parse(f[first + static_cast<std::size_t>(i)], v[i])) return false;
    r = cv::Rect(v[0], v[1], v[2], v[3]);
    return true;
}

bool parseFlag(std::string_view text, bool& flag) {
    if (text != "0" && text != "1") return false;
    flag = text == "1";
    return true;
}

// FNV-1a: stable across builds, unlike std::hash, so a fallback name is found again.
std::uint64_t stableHash(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// An edited or damaged file must not put a box or ROI outside the frame, or a mark on a frame
// the video does not have: the views, the timeline and the exports index by them. Head and tail
// points are drawn clipped and may lie anywhere, as a loaded result file may put them.
bool withinVideo(const SessionSnapshot& s) {
    const cv::Rect frame(cv::Point(), s.frame_size);
    const auto inside = [&frame](const cv::Rect& r) {
        return r.width >= 0 && r.height >= 0 && (r & frame) == r;
    };
    const auto frame_of_video = [&s](int f) { return f >= 0 && f < s.num_frames; };
    const auto all_of_video = [&](const auto& frames) {
        return std::all_of(frames.begin(), frames.end(), frame_of_video);
    };
    // Points are ordered: their first and last frames bound the rest.
    const auto keys_of_video = [&](const FramePoints& points) {
        return points.empty() ||
               (frame_of_video(points.begin()->first) && frame_of_video(points.rbegin()->first));
    };
    for (const SessionSnapshot::Roi& roi : s.rois)
        if (!inside(roi.pixels)) return false;
    for (const Arena& a : sessionArenas(s)) {
        const TrackResults& r = a.results;
        if (!inside(a.aquarium.boxarea) || !inside(a.aquarium.aquabox) || !all_of_video(r.jump_frame) ||
            !all_of_video(r.suspecious_frame) || !all_of_video(r.head_marked) ||
            !all_of_video(r.tail_marked) || !keys_of_video(r.heads) || !keys_of_video(r.tails))
            return false;
    }
    return true;
}

// The lines of an arena's set-up: its rectangles, real size, reference point and calibration, and
// its shape only when round, so that a file of one rectangular arena reads as before.
void addSetup(std::string& out, const Arena& arena) {
    const AquariumState& a = arena.aquarium;
    std::string line = "boxarea";
    addRect(line, a.boxarea);
    out += line + '\t' + (a.box_area_set ? "1" : "0") + '\n';
    line = "aquabox";
    addRect(line, a.aquabox);
    out += line + '\n';
    out += "real_size\t" + std::to_string(a.boxarea_realsize.x) + '\t' +
           std::to_string(a.boxarea_realsize.y) + '\n';
    out += "refpoint\t" + std::to_string(a.refpoint.x) + '\t' + std::to_string(a.refpoint.y) + '\t' +
           (a.reference_point_set ? "1" : "0") + '\n';
    out += "calibration\t" + std::to_string(arena.calibration.size_fish) + '\t' +
           std::to_string(arena.calibration.bin_threshold) + '\n';
    if (arena.shape != ArenaShape::Rectangle)
        out += std::string("shape\t") + arenaShapeName(arena.shape) + '\n';
    if (arena.marked_empty) out += "empty\t1\n";
}

void addResults(SessionOut& out, const TrackResults& r) {
    addFrames(out, "jump", r.jump_frame);
    addFrames(out, "flagged", r.suspecious_frame);
    addFrames(out, "head_marked", r.head_marked);
    addFrames(out, "tail_marked", r.tail_marked);
    addPoints(out, "head", r.heads);
    addPoints(out, "tail", r.tails);
}

Arena firstArena(const SessionSnapshot& s, bool with_results = true) {
    Arena a;
    a.aquarium.boxarea = s.boxarea;
    a.aquarium.aquabox = s.aquabox;
    a.aquarium.box_area_set = s.box_area_set;
    a.aquarium.boxarea_realsize = s.real_size;
    a.aquarium.refpoint = s.refpoint;
    a.aquarium.reference_point_set = s.reference_point_set;
    a.calibration.size_fish = s.size_fish;
    a.calibration.bin_threshold = s.bin_threshold;
    a.shape = s.shape;
    a.marked_empty = s.marked_empty;
    if (with_results) a.results = s.results;
    return a;
}

void setFirstArena(SessionSnapshot& s, const Arena& a, bool with_results = true) {
    s.boxarea = a.aquarium.boxarea;
    s.aquabox = a.aquarium.aquabox;
    s.box_area_set = a.aquarium.box_area_set;
    s.real_size = a.aquarium.boxarea_realsize;
    s.refpoint = a.aquarium.refpoint;
    s.reference_point_set = a.aquarium.reference_point_set;
    s.size_fish = a.calibration.size_fish;
    s.bin_threshold = a.calibration.bin_threshold;
    s.shape = a.shape;
    s.marked_empty = a.marked_empty;
    if (with_results) s.results = a.results;
}

// The set-up of a session without its results, which are written from where they are.
SessionSnapshot setupOf(const TrackingSession& session) {
    SessionSnapshot s;
    s.video_name = session.video.filename_nopath;
    s.frame_size = session.video.frameSize();
    s.num_frames = session.video.num_frames;
    s.background_set = session.background.background_set && !session.background.bcgdImg.empty();
    s.search = session.search;
    setFirstArena(s, session.arena(), false);
    for (auto a = session.arenas.begin() + 1; a != session.arenas.end(); ++a) {
        Arena& bare = s.more_arenas.emplace_back();
        bare.aquarium = a->aquarium;
        bare.shape = a->shape;
        bare.marked_empty = a->marked_empty;
        bare.calibration = a->calibration;
    }
    const RoiSet& r = session.rois;
    for (std::size_t i = 0; i < r.ROIs.size(); ++i)
        s.rois.push_back({r.ROIs[i], i < r.ROI_realsize.size() ? r.ROI_realsize[i] : cv::Rect(),
                          i < r.ROI_targetline.size() ? r.ROI_targetline[i] : 0,
                          i < r.ROI_targetangle.size() ? r.ROI_targetangle[i] : 0.0});
    return s;
}

// The body of the file: the snapshot's set-up, and results[n] as the results of arena n.
void addBody(SessionOut& out, const SessionSnapshot& s, const std::vector<const TrackResults*>& results) {
    std::string name = s.video_name;
    for (char& c : name)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    out.text += "video\t" + name + '\n';
    out.text += "frame_size\t" + std::to_string(s.frame_size.width) + '\t' +
                std::to_string(s.frame_size.height) + '\n';
    out.text += "frames\t" + std::to_string(s.num_frames) + '\n';
    out.text += std::string("background\t") + (s.background_set ? "1" : "0") + '\n';
    // Only choices away from the defaults, so that a file of the defaults reads as before.
    if (s.search.bright_fish) out.text += "fish\tbright\n";
    if (s.search.tail_tip) out.text += "tail\ttip\n";
    addSetup(out.text, firstArena(s, false));
    for (const SessionSnapshot::Roi& roi : s.rois) {
        std::string line = "roi";
        addRect(line, roi.pixels);
        addRect(line, roi.real);
        out.text += line + '\t' + std::to_string(roi.wall) + '\t' + number(roi.angle) + '\n';
    }
    addResults(out, *results.front());
    for (std::size_t n = 0; n < s.more_arenas.size(); ++n) {
        out.text += "arena\t" + std::to_string(n + 2) + '\n';
        addSetup(out.text, s.more_arenas[n]);
        addResults(out, *results[n + 1]);
    }
    out.text += std::string(kEndLine) + '\n';
}

std::vector<const TrackResults*> resultsOf(const SessionSnapshot& s) {
    std::vector<const TrackResults*> results{&s.results};
    for (const Arena& a : s.more_arenas) results.push_back(&a.results);
    return results;
}

std::string firstLine(const std::string& saved_at) {
    return std::string(kFirstWord) + '\t' + saved_at + '\n';
}

}  // namespace

SessionSnapshot snapshotOf(const TrackingSession& session) {
    SessionSnapshot s = setupOf(session);
    s.results = session.arena().results;
    for (std::size_t n = 0; n < s.more_arenas.size(); ++n)
        s.more_arenas[n].results = session.arenas[n + 1].results;
    return s;
}

std::vector<Arena> sessionArenas(const SessionSnapshot& s) {
    std::vector<Arena> arenas{firstArena(s)};
    arenas.insert(arenas.end(), s.more_arenas.begin(), s.more_arenas.end());
    return arenas;
}

std::string sessionBody(const SessionSnapshot& s) {
    SessionOut out;
    addBody(out, s, resultsOf(s));
    return std::move(out.text);
}

std::string sessionText(const SessionSnapshot& s) {
    SessionOut out{firstLine(s.saved_at), {}};
    addBody(out, s, resultsOf(s));
    return std::move(out.text);
}

namespace {

// frame_limit: the frame count of the video the file must belong to, so that a damaged count
// in the file cannot make the results span more frames than the video has.
SessionRead parseSession(const std::string& text, int frame_limit) {
    SessionRead read;
    SessionSnapshot& s = read.snapshot;
    std::string_view rest(text);
    int number_of_line = 0;
    bool ended = false;
    // A file without its closing line was cut short, even where the cut left half a line.
    const bool has_end =
        text.find("\nend\n") != std::string::npos || text.find("\nend\r\n") != std::string::npos;
    // The first arena's lines fill the snapshot's own fields once the file is read.
    Arena first;
    Arena* current = &first;
    // Results are kept per frame of the video, so a frame the video does not have is left out and
    // the read refused later; the frame count comes before the results in the file.
    const auto of_video = [&](int frame) {
        const bool inside = frame >= 0 && frame < std::min(s.num_frames, frame_limit);
        if (!inside) read.frames_outside = true;
        return inside;
    };
    const auto marksOfVideo = [&](const std::vector<int>& frames) {
        FrameSet marks;
        for (int frame : frames)
            if (of_video(frame)) marks.insert(frame);
        return marks;
    };
    const auto bad = [&read, &number_of_line, has_end] {
        read.status = has_end ? SessionReadStatus::BadLine : SessionReadStatus::CutShort;
        read.bad_line = number_of_line;
        return read;
    };
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        ++number_of_line;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::vector<std::string_view> f = fields(line);
        if (number_of_line == 1) {
            if (f[0] != kFirstWord) {
                read.status = SessionReadStatus::NotASession;
                return read;
            }
            if (f.size() > 1) s.saved_at = std::string(f[1]);
            continue;
        }
        if (ended) {
            if (line.empty()) continue;
            return bad();
        }
        const std::string_view key = f[0];
        if (key == kEndLine && f.size() == 1) {
            ended = true;
        } else if (key == "video" && f.size() >= 2) {
            s.video_name = std::string(line.substr(6));
        } else if (key == "frame_size") {
            int v[2];
            if (!parseAll(f, 1, 2, v)) return bad();
            s.frame_size = cv::Size(v[0], v[1]);
        } else if (key == "frames") {
            if (!parseAll(f, 1, 1, &s.num_frames)) return bad();
        } else if (key == "background") {
            if (f.size() != 2 || !parseFlag(f[1], s.background_set)) return bad();
        } else if (key == "arena") {
            // The next arena's section: arenas are numbered from 1, the first has no heading.
            int n = 0;
            if (!parseAll(f, 1, 1, &n) || n != static_cast<int>(s.more_arenas.size()) + 2) return bad();
            current = &s.more_arenas.emplace_back();
        } else if (key == "boxarea") {
            if (f.size() != 6 || !parseRect(f, 1, current->aquarium.boxarea) ||
                !parseFlag(f[5], current->aquarium.box_area_set))
                return bad();
        } else if (key == "aquabox") {
            if (f.size() != 5 || !parseRect(f, 1, current->aquarium.aquabox)) return bad();
        } else if (key == "real_size") {
            int v[2];
            if (!parseAll(f, 1, 2, v)) return bad();
            current->aquarium.boxarea_realsize = cv::Point(v[0], v[1]);
        } else if (key == "refpoint") {
            int v[2];
            if (f.size() != 4 || !parse(f[1], v[0]) || !parse(f[2], v[1]) ||
                !parseFlag(f[3], current->aquarium.reference_point_set))
                return bad();
            current->aquarium.refpoint = cv::Point(v[0], v[1]);
        } else if (key == "calibration") {
            int v[2];
            if (!parseAll(f, 1, 2, v)) return bad();
            current->calibration.size_fish = v[0];
            current->calibration.bin_threshold = v[1];
        } else if (key == "fish" && f.size() == 2 && f[1] == "bright") {
            s.search.bright_fish = true;
        } else if (key == "tail" && f.size() == 2 && f[1] == "tip") {
            s.search.tail_tip = true;
        } else if (key == "empty") {
            if (f.size() != 2 || !parseFlag(f[1], current->marked_empty)) return bad();
        } else if (key == "shape") {
            if (f.size() != 2 || !parseArenaShape(std::string(f[1]), current->shape)) return bad();
        } else if (key == "roi") {
            SessionSnapshot::Roi roi;
            if (f.size() != 11 || !parseRect(f, 1, roi.pixels) || !parseRect(f, 5, roi.real) ||
                !parse(f[9], roi.wall) || !parse(f[10], roi.angle))
                return bad();
            s.rois.push_back(roi);
        } else if (key == "jump" || key == "flagged" || key == "head_marked" || key == "tail_marked") {
            std::vector<int> frames(f.size() - 1);
            if (!frames.empty() && !parseAll(f, 1, frames.size(), frames.data())) return bad();
            TrackResults& r = current->results;
            if (key == "jump")
                r.jump_frame = std::move(frames);
            else if (key == "flagged")
                r.suspecious_frame = std::move(frames);
            else
                (key == "head_marked" ? r.head_marked : r.tail_marked) = marksOfVideo(frames);
        } else if (key == "head" || key == "tail") {
            int v[3];
            if (!parseAll(f, 1, 3, v)) return bad();
            if (of_video(v[0]))
                (key == "head" ? current->results.heads : current->results.tails)[v[0]] =
                    cv::Point(v[1], v[2]);
        } else if (!line.empty()) {
            return bad();
        }
    }
    setFirstArena(s, first);
    if (number_of_line == 0)
        read.status = SessionReadStatus::NotASession;
    else if (!ended)
        read.status = SessionReadStatus::CutShort;
    return read;
}

}  // namespace

SessionRead parseSessionText(const std::string& text) {
    return parseSession(text, std::numeric_limits<int>::max());
}

SessionRead readSessionFile(const std::string& path, cv::Size frame_size, int num_frames) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {SessionReadStatus::Missing, 0, {}};
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SessionRead read = parseSession(text, num_frames);
    if (read.ok() && (read.snapshot.frame_size != frame_size || read.snapshot.num_frames != num_frames))
        read.status = SessionReadStatus::OtherVideo;
    if (read.ok() && (read.frames_outside || !withinVideo(read.snapshot)))
        read.status = SessionReadStatus::OutOfFrame;
    return read;
}

std::string sessionPathBeside(const std::string& video_path) {
    // A folder of frames keeps its session inside itself, hidden, so that the background PNG
    // beside it is never listed as a frame.
    std::error_code error;
    if (std::filesystem::is_directory(video_path, error))
        return (std::filesystem::path(withoutTrailingSeparators(video_path)) / ".velkor-session").string();
    return video_path + ".velkor-session";
}

std::string sessionPathIn(const std::string& folder, const std::string& video_path) {
    // "frames/" and "frames" are one folder and find one session.
    const std::string path = withoutTrailingSeparators(video_path);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    std::ostringstream name;
    name << fileNameWithoutPath(path) << '-' << std::hex
         << stableHash(error ? path : absolute.lexically_normal().string()) << ".velkor-session";
    return (std::filesystem::path(folder) / name.str()).string();
}

std::string sessionBackgroundPath(const std::string& session_path) { return session_path + ".png"; }

std::string findSessionFile(const std::string& video_path, const std::string& fallback_folder) {
    std::error_code error;
    for (const std::string& path :
         {sessionPathBeside(video_path),
          fallback_folder.empty() ? std::string() : sessionPathIn(fallback_folder, video_path)})
        if (!path.empty() && std::filesystem::is_regular_file(path, error)) return path;
    return {};
}

void SessionSaver::start(const std::string& video_path, const std::string& fallback_folder) {
    video_path_ = video_path;
    fallback_folder_ = fallback_folder;
    path_ = sessionPathBeside(video_path);
    written_ = false;
    last_setup_.clear();
    last_results_.clear();
    last_background_.release();
    next_due_ = {};
}

void SessionSaver::stop() { start({}, {}); }

bool SessionSaver::unchangedSinceWritten(const TrackingSession& session, const std::string& setup) const {
    if (!written_ || setup != last_setup_ || session.arenas.size() != last_results_.size()) return false;
    for (std::size_t n = 0; n < last_results_.size(); ++n)
        if (!(session.arenas[n].results == last_results_[n])) return false;
    return true;
}

WriteResult SessionSaver::save(const TrackingSession& session, bool tracked, const std::string& now) {
    if (!active() || !tracked) return {};
    const auto started = std::chrono::steady_clock::now();
    WriteResult result = writeIfChanged(session, now);
    // Checking and writing take time in proportion to the results: the timer waits so that they
    // take at most a twentieth of the time, whatever the length of the video.
    const auto finished = std::chrono::steady_clock::now();
    next_due_ = finished + (finished - started) * 19;
    return result;
}

WriteResult SessionSaver::saveWhenDue(const TrackingSession& session, bool tracked, const std::string& now,
                                      std::chrono::steady_clock::time_point at) {
    if (at < next_due_) return {};
    return save(session, tracked, now);
}

WriteResult SessionSaver::writeIfChanged(const TrackingSession& session, const std::string& now) {
    // The set-up is compared as text (it is small), the results as values: equal values write
    // equal text, and comparing them costs neither a copy nor the text of hours of frames.
    const SessionSnapshot setup = setupOf(session);
    std::string setup_text = sessionBody(setup);
    const cv::Mat& background = session.background.bcgdImg;
    const bool background_changed =
        setup.background_set &&
        (last_background_.size() != background.size() || last_background_.type() != background.type() ||
         cv::norm(last_background_, background, cv::NORM_INF) != 0);
    if (!background_changed && unchangedSinceWritten(session, setup_text)) return {};

    std::vector<const TrackResults*> results;
    for (const Arena& arena : session.arenas) results.push_back(&arena.results);
    const auto write = [&](const std::string& path) {
        // The image goes first, so a session file never names a background that is not there.
        if (background_changed || path != path_) {
            if (setup.background_set) {
                WriteResult image = writeImageChecked(sessionBackgroundPath(path), background);
                if (!image.ok()) return image;
            }
        }
        AtomicFile file;
        if (!file.create(path).ok()) return file.state();
        SessionOut out{firstLine(now), [&file](std::string& text) {
                           file.write(text.data(), text.size());
                           text.clear();
                       }};
        addBody(out, setup, results);
        file.write(out.text.data(), out.text.size());
        return file.commit();
    };
    WriteResult result = write(path_);
    if (!result.ok() && result.status != WriteStatus::EncodeFailed && !fallback_folder_.empty() &&
        path_ == sessionPathBeside(video_path_)) {
        std::error_code error;
        std::filesystem::create_directories(fallback_folder_, error);
        const std::string fallback = sessionPathIn(fallback_folder_, video_path_);
        result = write(fallback);
        if (result.ok()) path_ = fallback;
    }
    if (result.ok()) {
        written_ = true;
        last_setup_ = std::move(setup_text);
        last_results_.resize(session.arenas.size());
        for (std::size_t n = 0; n < session.arenas.size(); ++n) last_results_[n] = session.arenas[n].results;
        if (setup.background_set) last_background_ = background.clone();
    }
    return result;
}

}  // namespace velkor
