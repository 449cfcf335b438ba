/*
 * Pins down the text of the settings file and the number format it uses. A filled TrackingSession
 * and a SettingsChoice go into settingsFileText, whose result is compared character by character:
 * the choice decides which items are written and which become None, and supplies the texts that
 * were typed in. The last tests check formatGeneral directly, including values that are not
 * finite.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "results/number_text.h"
#include "results/settings_file.h"

namespace velkor {
namespace {

// ROIs and ROI_realsize differ on purpose of the checks: the file shows the second, so
// "10,20,30,40" in the output proves that pixel rectangles were not written instead. The ROI
// vectors are all given two entries to stay parallel.
void fillExample(TrackingSession& s) {
    s.video.filename_nopath = "clip01.avi";
    s.video.width0 = 640;
    s.video.height0 = 480;
    s.arena().aquarium.boxarea = cv::Rect(0, 0, 640, 480);
    s.arena().aquarium.aquabox = cv::Rect(35, 20, 570, 440);
    s.arena().calibration.size_fish = 312;
    s.arena().calibration.max_fish = 87;
    s.arena().calibration.min_fish = 6;
    s.arena().calibration.ave_fish = 41.25641;
    s.arena().calibration.bin_threshold = 25;
    s.rois.ROIs = {cv::Rect(100, 80, 120, 150), cv::Rect(300, 80, 120, 150)};
    s.rois.ROI_realsize = {cv::Rect(10, 20, 30, 40), cv::Rect(50, 60, 30, 40)};
    s.rois.ROI_targetline = {1, 3};
    s.rois.ROI_targetangle = {30.0, 22.5};
    s.rois.ROI_whenhot.resize(2);
}

// Sets just the texts. The flags keep their defaults, which select each item.
SettingsChoice everything() {
    SettingsChoice c;
    c.exp_date = "2014/05/21";
    c.boxarea_width = "150";
    c.boxarea_height = "150";
    return c;
}

TEST(SettingsFile, EverythingChosenWithTwoRois) {
    TrackingSession s;
    fillExample(s);
    // The mean 41.25641 is cut to six significant digits, and the last line has no line break
    // after it. Spellings such as "TagetLine" are part of the format and must match exactly.
    EXPECT_EQ(settingsFileText(s.video, s.arena().aquarium, s.arena().calibration, s.rois, everything()),
              "VideoFileName:clip01.avi\r\n"
              "Coord&SizeOfMovie:0,0,640,480\r\n"
              "Data:2014/05/21\r\n"
              "Coord&SizeOfAquarium:35,20,570,440\r\n"
              "PlainScaleOfAquarium:150,150\r\n"
              "Size&BrightnessOfFish:312,87,6,41.2564,25\r\n"
              "NumberOfROI:2\r\n"
              "Coord&SizeOfROI TagetLine&Angle:\r\n"
              "10,20,30,40,1,30\r\n"
              "50,60,30,40,3,22.5");
}

TEST(SettingsFile, NothingChosenKeepsAllEightKeys) {
    TrackingSession s;
    fillExample(s);
    SettingsChoice none = everything();
    // There is no flag for the movie line, so it keeps its numbers while the other seven keys get
    // None.
    none.videofile_name = none.date_exp = none.box_area = none.boxarea_real = none.fish_size =
        none.roinum_area = false;
    EXPECT_EQ(settingsFileText(s.video, s.arena().aquarium, s.arena().calibration, s.rois, none),
              "VideoFileName:None\r\n"
              "Coord&SizeOfMovie:0,0,640,480\r\n"
              "Data:None\r\n"
              "Coord&SizeOfAquarium:None\r\n"
              "PlainScaleOfAquarium:None\r\n"
              "Size&BrightnessOfFish:None\r\n"
              "NumberOfROI:None\r\n"
              "Coord&SizeOfROI TagetLine&Angle:None");
}

TEST(SettingsFile, TextsAsTypedAndNoRoisAsNone) {
    TrackingSession s;
    fillExample(s);
    // The five vectors are emptied together, as they describe the same ROIs by index. The ROI flag
    // stays on, so None comes from the empty list here.
    s.rois.ROIs.clear();
    s.rois.ROI_realsize.clear();
    s.rois.ROI_targetline.clear();
    s.rois.ROI_targetangle.clear();
    s.rois.ROI_whenhot.clear();
    // Calibration that counted no pixel: the extreme sentinels and a mean that is not a number.
    s.arena().calibration.size_fish = 0;
    s.arena().calibration.max_fish = std::numeric_limits<int>::min();
    s.arena().calibration.min_fish = std::numeric_limits<int>::max();
    s.arena().calibration.ave_fish = std::nan("");
    SettingsChoice c = everything();
    c.exp_date = "yyyy/mm/dd";
    // Typed sizes are copied without being parsed: the leading space and the final zero survive,
    // and the empty height leaves a bare comma.
    c.boxarea_width = " 12.50";
    c.boxarea_height = "";
    const std::string text = settingsFileText(s.video, s.arena().aquarium, s.arena().calibration, s.rois, c);
    EXPECT_NE(text.find("\r\nData:yyyy/mm/dd\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nPlainScaleOfAquarium: 12.50,\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nSize&BrightnessOfFish:0,-2147483648,2147483647,nan,25\r\n"), std::string::npos)
        << text;
    const std::string tail = "\r\nNumberOfROI:None\r\nCoord&SizeOfROI TagetLine&Angle:None";
    // Stops the test first if the text is too short, because the unsigned subtraction below would
    // otherwise wrap around.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(SettingsFile, DefaultNameKeepsTheVideoExtension) {
    EXPECT_EQ(defaultSettingsName("clip01.avi"), "clip01.avi_setting.txt");
}

TEST(NumberText, SixSignificantDigitsWithExponentOnlyOutsideTheDecimalRange) {
    // The form is chosen after rounding: 999999.5 rounds to 1000000, which needs seven digits, and
    // becomes 1e+06. At the small end 0.0001 stays decimal and 0.00001234 takes an exponent. The
    // sign of a NaN is dropped.
    const std::pair<double, const char*> cases[] = {
        {41.25641, "41.2564"},
        {30.0, "30"},
        {22.5, "22.5"},
        {0.0, "0"},
        {-2.5, "-2.5"},
        {123456.0, "123456"},
        {1234567.0, "1.23457e+06"},
        {1.5e6, "1.5e+06"},
        {999999.5, "1e+06"},
        {0.0001, "0.0001"},
        {0.00012345678, "0.000123457"},
        {0.00001234, "1.234e-05"},
        {1e-300, "1e-300"},
        {std::nan(""), "nan"},
        {-std::nan(""), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(formatGeneral(value, 6), text) << text;
}

TEST(NumberText, WrittenValuesReadBack) {
    for (double v : {41.25641, 1.5e6, 0.00001234, -7.0}) {
        const std::string text = formatGeneral(v, 6);
        // Six significant digits are off by at most 5 parts in a million, half of this tolerance.
        // The absolute value keeps the tolerance positive for -7.
        EXPECT_NEAR(std::stod(text), v, std::fabs(v) * 1e-5) << text;
    }
    // Infinity and NaN are checked apart, since a difference between infinities is NaN and a NaN
    // equals nothing, not even itself.
    EXPECT_EQ(std::stod(formatGeneral(-std::numeric_limits<double>::infinity(), 6)),
              -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(std::stod(formatGeneral(std::nan(""), 6))));
}

}  // namespace
}  // namespace velkor
