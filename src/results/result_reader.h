#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

enum class ResultReadOutcome { Read, NoAquariumLine, BadLine };

struct ResultFrame {
    int frame = 0;
    cv::Point head, tail;
};

// A tracking result file read back: the aquarium rectangle and the frame lines in file order.
struct ResultFileContent {
    ResultReadOutcome outcome = ResultReadOutcome::Read;
    int bad_line = 0;  // 1-based number of the first unreadable line, for BadLine
    cv::Rect aquarium;
    std::vector<ResultFrame> frames;
};

// Reads the text the tracking result export writes, with TAB or comma separators (told by the
// first line) and CR LF or LF line ends. Empty lines are skipped; any other line that is not
// five whole numbers makes the whole file unreadable.
ResultFileContent readTrackingResultText(const std::string& text);

}  // namespace velkor
