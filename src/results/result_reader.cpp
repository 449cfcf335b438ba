/*
 * Parses the text of a tracking result file into an aquarium rectangle and a list of frame points,
 * in one pass over the lines. The first line must describe the aquarium and also fixes the
 * separator used to split all later lines. The first line that fails to parse ends the reading,
 * and the outcome says why.
 */
#include "results/result_reader.h"

#include <charconv>
#include <sstream>

namespace velkor {

namespace {

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    // getline yields nothing after a final separator, so "1,2," would pass as two fields; the
    // added empty field makes it three.
    if (!line.empty() && line.back() == separator) fields.emplace_back();
    return fields;
}

bool wholeNumber(const std::string& s, int& value) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, value);
    // Text left over, as in "12px" or "3.5", fails here, and so does a number too large for int.
    return ec == std::errc() && ptr == end;
}

bool numbers(const std::vector<std::string>& fields, std::size_t from, int* out) {
    for (std::size_t i = 0; i + from < fields.size(); ++i)
        if (!wholeNumber(fields[from + i], out[i])) return false;
    return true;
}

}  // namespace

ResultFileContent readTrackingResultText(const std::string& text) {
    ResultFileContent content;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    char separator = '\t';
    bool aquarium_read = false;
    while (std::getline(in, line)) {
        ++number;
        // getline splits at LF only; a CR left behind would make the last number unreadable.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!aquarium_read) {
            const std::string prefix = "Aquarium(xywh):";
            if (line.rfind(prefix, 0) != 0 || line.size() <= prefix.size()) {
                content.outcome = ResultReadOutcome::NoAquariumLine;
                return content;
            }
            separator = line[prefix.size()];
            const std::vector<std::string> fields = split(line, separator);
            int v[4];
            // The count is tested first because numbers writes one int per remaining field and v
            // holds just four.
            if (fields.size() != 5 || !numbers(fields, 1, v)) {
                content.outcome = ResultReadOutcome::NoAquariumLine;
                return content;
            }
            content.aquarium = cv::Rect(v[0], v[1], v[2], v[3]);
            aquarium_read = true;
            continue;
        }
        if (line.empty()) continue;
        const std::vector<std::string> fields = split(line, separator);
        int v[5];
        if (fields.size() != 5 || !numbers(fields, 0, v)) {
            content.outcome = ResultReadOutcome::BadLine;
            content.bad_line = number;
            content.frames.clear();
            return content;
        }
        content.frames.push_back({v[0], {v[1], v[2]}, {v[3], v[4]}});
    }
    // Only empty text gets here without an aquarium, since a first line either sets it or returns.
    if (!aquarium_read) content.outcome = ResultReadOutcome::NoAquariumLine;
    return content;
}

}  // namespace velkor
