/*
 * Checks the reader of settings files against the writer. Texts are parsed into SettingsContents,
 * then put back into a session and written again, which must reproduce the same bytes. Damaged
 * variants of one example must be refused with the right status and line number and with no ROIs
 * handed out. The last test reads from disk, where a file that cannot be read has its own status.
 */
#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "results/settings_file.h"
#include "results/settings_reader.h"
#include "setup/millimetre_scale.h"
#include "support/test_video.h"

namespace velkor {
namespace {

const std::string kExample =
    "VideoFileName:clip01.avi\r\n"
    "Coord&SizeOfMovie:0,0,640,480\r\n"
    "Data:2014/05/21\r\n"
    "Coord&SizeOfAquarium:35,20,570,440\r\n"
    "PlainScaleOfAquarium:150,150\r\n"
    "Size&BrightnessOfFish:312,87,6,41.2564,25\r\n"
    "NumberOfROI:2\r\n"
    "Coord&SizeOfROI TagetLine&Angle:\r\n"
    "10,20,30,40,1,30\r\n"
    "50,60,30,40,3,22.5";

// Changes the first match and leaves later ones alone. If the pattern does not occur, the test
// fails but goes on with the text as it was, so a mistyped case cannot pass unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string withLf(std::string text) {
    // Removes the carriage return of each pair and keeps the line feed. Each round takes away one
    // pair, so the loop ends.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    return text;
}

// Puts what was read into a working set the way a load applies it, then lets Save write it.
std::string writtenAgain(const SettingsContents& c) {
    TrackingSession s;
    // The stand-by name must not show up in the output, because the flag is off when the name is
    // absent and the writer then puts None.
    s.video.filename_nopath = c.video_file_name.value_or("other.avi");
    // The movie line is written from boxarea, so the frame size goes there, and the width and
    // height of the video can stay unset.
    s.arena().aquarium.boxarea = cv::Rect(cv::Point(0, 0), c.frame_size);
    SettingsChoice choice;
    choice.videofile_name = c.video_file_name.has_value();
    choice.date_exp = c.exp_date.has_value();
    choice.exp_date = c.exp_date.value_or("");
    choice.box_area = c.aquarium.has_value();
    if (c.aquarium) s.arena().aquarium.aquabox = *c.aquarium;
    choice.boxarea_real = c.real_width.has_value();
    choice.boxarea_width = c.real_width.value_or("");
    choice.boxarea_height = c.real_height.value_or("");
    choice.fish_size = c.fish.has_value();
    if (c.fish) {
        s.arena().calibration.size_fish = c.fish->size_fish;
        s.arena().calibration.max_fish = c.fish->max_fish;
        s.arena().calibration.min_fish = c.fish->min_fish;
        s.arena().calibration.ave_fish = c.fish->ave_fish;
        s.arena().calibration.bin_threshold = c.fish->bin_threshold;
    }
    // An empty list stands for None, which the reader can rely on since a count of 0 is refused.
    choice.roinum_area = !c.rois.empty();
    for (const SettingsRoi& roi : c.rois) {
        s.rois.ROI_realsize.push_back(roi.realsize);
        // The fixed scale of 150 does not affect the result: the writer prints the real sizes, and
        // the pixel rectangles are needed just to keep one entry per ROI.
        s.rois.ROIs.push_back(mmRectToPixel(roi.realsize, s.arena().aquarium.aquabox, {150, 150}));
        s.rois.ROI_targetline.push_back(roi.targetline);
        s.rois.ROI_targetangle.push_back(roi.targetangle);
        s.rois.ROI_whenhot.emplace_back();
    }
    return settingsFileText(s.video, s.arena().aquarium, s.arena().calibration, s.rois, choice);
}

TEST(SettingsReader, ReadsEveryItemOfTheExample) {
    // Passing a size makes the reader compare it with the movie line. Left out, as in the round
    // trip below, any frame size is accepted.
    const SettingsRead r = parseSettingsText(kExample, cv::Size(640, 480));
    ASSERT_TRUE(r.ok()) << r.message();
    const SettingsContents& c = r.contents;
    EXPECT_EQ(c.video_file_name, "clip01.avi");
    EXPECT_EQ(c.frame_size, cv::Size(640, 480));
    EXPECT_EQ(c.exp_date, "2014/05/21");
    EXPECT_EQ(c.aquarium, cv::Rect(35, 20, 570, 440));
    // The real sizes stay text, so that spaces or an unusual spelling can be written back
    // unchanged.
    EXPECT_EQ(c.real_width, "150");
    EXPECT_EQ(c.real_height, "150");
    // Stops here when the item is absent, since the checks below look into the optional.
    ASSERT_TRUE(c.fish);
    EXPECT_EQ(c.fish->size_fish, 312);
    EXPECT_EQ(c.fish->max_fish, 87);
    EXPECT_EQ(c.fish->min_fish, 6);
    EXPECT_DOUBLE_EQ(c.fish->ave_fish, 41.2564);
    EXPECT_EQ(c.fish->bin_threshold, 25);
    ASSERT_EQ(c.rois.size(), 2u);
    EXPECT_EQ(c.rois[1].realsize, cv::Rect(50, 60, 30, 40));
    EXPECT_EQ(c.rois[1].targetline, 3);
    EXPECT_DOUBLE_EQ(c.rois[1].targetangle, 22.5);
}

TEST(SettingsReader, WriteReadWriteGivesTheSameBytes) {
    // clang-format off
    const std::string files[] = {
        kExample,
        "VideoFileName:None\r\nCoord&SizeOfMovie:0,0,640,480\r\nData:None\r\nCoord&SizeOfAquarium:None\r\n"
        "PlainScaleOfAquarium:None\r\nSize&BrightnessOfFish:None\r\nNumberOfROI:None\r\n"
        "Coord&SizeOfROI TagetLine&Angle:None",
        replaced(replaced(kExample, "41.2564", "nan"), "150,150", " 12 ,7"),
        replaced(replaced(kExample, "2014/05/21", "yyyy/mm/dd"), "22.5", "1.5e-05"),
        replaced(kExample, "312,87,6", "0,-2147483648,2147483647"),
    };
    // clang-format on
    for (const std::string& file : files) {
        // The variants cover None for the optional items, a NaN mean, spaces around a typed size,
        // an angle with an exponent and the extreme integers of an uncounted calibration.
        const SettingsRead r = parseSettingsText(file);
        ASSERT_TRUE(r.ok()) << r.message() << "\n" << file;
        EXPECT_EQ(writtenAgain(r.contents), file);
        // Bare line feeds and one extra line break at the end are accepted too. The writer ends
        // its lines with both characters, so the result equals the original file, not this input.
        const SettingsRead lf = parseSettingsText(withLf(file) + "\n");
        ASSERT_TRUE(lf.ok()) << lf.message();
        EXPECT_EQ(writtenAgain(lf.contents), file) << "LF line breaks";
    }
}

TEST(SettingsReader, RefusesBadFilesNamingTheLine) {
    using S = SettingsReadStatus;
    // One damaged text per rule. The aquarium case asks for x 35 + 700 = 735 in a frame 640 wide,
    // and a threshold of 256 is above the 8-bit range. ROIs without an aquarium are refused as
    // well, since there would be no box to place them in.
    struct Case {
        std::string text;
        S status;
        int line;
    };
    // clang-format off
    const Case cases[] = {
        {"", S::NotSettingsFile, 1},
        {"frame\thead_x\thead_y\r\n0\t1\t2", S::NotSettingsFile, 1},
        {std::string("\x89PNG\r\n\x1a\n", 8), S::NotSettingsFile, 1},
        {kExample.substr(0, kExample.find("Data:")), S::MalformedLine, 3},
        {replaced(kExample, "Data:", "Date:"), S::MalformedLine, 3},
        {replaced(kExample, "0,0,640,480", "0,0,640"), S::MalformedLine, 2},
        {replaced(kExample, "0,0,640,480", "0,0,320,240"), S::OtherFrameSize, 2},
        {replaced(kExample, "35,20,570,440", "35,20,570,x"), S::MalformedLine, 4},
        {replaced(kExample, "35,20,570,440", "35,20,700,440"), S::MalformedLine, 4},
        {replaced(kExample, "35,20,570,440", "35,20,0,440"), S::MalformedLine, 4},
        {replaced(kExample, "150,150", "150"), S::MalformedLine, 5},
        {replaced(kExample, "150,150", "150,0"), S::MalformedLine, 5},
        {replaced(kExample, "150,150", "150,1.5"), S::MalformedLine, 5},
        {replaced(kExample, "312,87,6,41.2564,25", "312,87,6,41.2564"), S::MalformedLine, 6},
        {replaced(kExample, "312,87,6,41.2564,25", "312,87,6,abc,25"), S::MalformedLine, 6},
        {replaced(kExample, "312,87,6,41.2564,25", "312,87,6,41.2564,256"), S::MalformedLine, 6},
        {replaced(kExample, "312,", "+312,"), S::MalformedLine, 6},
        {replaced(kExample, "NumberOfROI:2", "NumberOfROI:3"), S::MalformedLine, 11},
        {replaced(kExample, "NumberOfROI:2", "NumberOfROI:1"), S::MalformedLine, 10},
        {replaced(kExample, "NumberOfROI:2", "NumberOfROI:0"), S::MalformedLine, 7},
        {replaced(kExample, "Coord&SizeOfAquarium:35,20,570,440", "Coord&SizeOfAquarium:None"),
         S::MalformedLine, 7},
        {replaced(kExample, "10,20,30,40,1,30", "10,20,30,40,5,30"), S::MalformedLine, 9},
        {replaced(kExample, "10,20,30,40,1,30", "10,20,0,40,1,30"), S::MalformedLine, 9},
        {replaced(kExample, "50,60,30,40,3,22.5", "50,60,30,40,3"), S::MalformedLine, 10},
        {replaced(kExample, "50,60,30,40,3,22.5", "50,60,30,40,3,22.5x"), S::MalformedLine, 10},
        {replaced(kExample, "Angle:\r\n", "Angle:None\r\n"), S::MalformedLine, 8},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The expected size is given so that the 320×240 case is told apart from a malformed line;
        // its numbers are well formed and simply belong to another video.
        const SettingsRead r = parseSettingsText(c.text, cv::Size(640, 480));
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text << "\n" << r.message();
        EXPECT_FALSE(r.reason.empty());
        EXPECT_EQ(r.contents.rois.size(), 0u) << "nothing of a refused file is handed out";
    }
}

TEST(SettingsReader, ReadsTheFileItWasGiven) {
    testing::TempDir dir;
    const std::string path = dir.file("clip01.avi_setting.txt");
    // Binary mode keeps the line breaks as they are on every platform, and the temporary stream
    // closes at the end of the statement, before the file is read.
    std::ofstream(path, std::ios::binary) << kExample;
    EXPECT_TRUE(readSettingsFile(path, cv::Size(640, 480)).ok());
    // One pixel of difference in width is enough for a refusal, so there is no tolerance.
    EXPECT_EQ(readSettingsFile(path, cv::Size(641, 480)).status, SettingsReadStatus::OtherFrameSize);
    EXPECT_EQ(readSettingsFile(dir.file("missing.txt")).status, SettingsReadStatus::CannotOpen);
    // A directory exists but cannot be read as a file, and it gets the same status as a path that
    // is not there.
    EXPECT_EQ(readSettingsFile(dir.path()).status, SettingsReadStatus::CannotOpen);
}

}  // namespace
}  // namespace velkor
