/*
 * Applies a settings file to the open video, taking over only the groups of values the file holds.
 * The file is read and checked first, then the box, real sizes, fish size, ROIs, arenas and date
 * follow in that order. Real sizes and ROIs are passed through the same handlers as typed input,
 * so they are converted and shown as if the user had entered them. What was applied is kept in
 * both languages for the label and the log.
 */
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStringList>

#include "results/settings_reader.h"
#include "setup/aquarium_box.h"
#include "window/form1.h"

namespace {

// Builds the whole dialog text: the reason, the assurance that nothing was changed, and the path.
// That assurance holds because the caller refuses before it applies anything.
QString refusalText(const Form1& f, const velkor::SettingsRead& read, const QString& path) {
    using velkor::SettingsReadStatus;
    const QString line = QString::number(read.line);
    const QString reason = QString::fromStdString(read.reason);
    QString text;
    switch (read.status) {
    case SettingsReadStatus::Read: break;
    case SettingsReadStatus::CannotOpen:
        text = f.lang(QStringLiteral("設定ファイルを読み込めませんでした．"),
                      QStringLiteral("The settings file could not be read."));
        break;
    case SettingsReadStatus::NotSettingsFile:
        text = f.lang(QStringLiteral("設定ファイルではありません（%1行目）．"),
                      QStringLiteral("This is not a settings file (line %1)."))
                   .arg(line);
        break;
    case SettingsReadStatus::MalformedLine:
        // Both values go into one arg call, which fills the markers in a single pass; with chained
        // calls, a marker-like text inside the reason could be replaced too.
        text = f.lang(QStringLiteral("設定ファイルの%1行目を読めません（%2）．"),
                      QStringLiteral("Line %1 of the settings file cannot be read (%2)."))
                   .arg(line, reason);
        break;
    case SettingsReadStatus::OtherFrameSize:
        text = f.lang(QStringLiteral("設定ファイルは別の大きさの動画用です（%1行目: %2）．"),
                      QStringLiteral("The settings file was made for another frame size (line %1: %2)."))
                   .arg(line, reason);
        break;
    }
    return text +
           f.lang(QStringLiteral("\n何も変更していません．\n"), QStringLiteral("\nNothing was changed.\n")) +
           path;
}

// Types one real size into its box and confirms it, as the user would with Enter.
void typeRealSize(Form1& f, QLineEdit* box, const std::string& text, bool width) {
    // The text goes in as the file has it; the key handler reads it from the box, so the box must
    // be filled before the key is sent.
    box->setText(QString::fromStdString(text));
    if (width)
        f.textBox_boxarea_width_PreviewKeyDown(Qt::Key_Return);
    else
        f.textBox_boxarea_height_PreviewKeyDown(Qt::Key_Return);
}

// Adds each ROI and types its millimetres, so its pixels follow from the aquarium's scale just as
// for an ROI typed in; then gives it its wall and angle.
void addRois(Form1& f, const std::vector<velkor::SettingsRoi>& rois) {
    // The file's ROIs replace those already there. This call and the adding below do nothing
    // during tracking, which b_loadparameter_Click has ruled out beforehand.
    f.b_clearroi_Click();
    for (const velkor::SettingsRoi& roi : rois) {
        // Adding also selects the new ROI, which is how the four commits below reach it. The last
        // of them completes it before the next one is added.
        f.b_addROI_Click();
        // Each value is typed just before its commit: a commit shows the ROI's values so far.
        f.textBox_roi_ltx->setText(QString::number(roi.realsize.x));
        f.textBox_roi_ltx_PreviewKeyDown(Qt::Key_Return);
        f.textBox_roi_lty->setText(QString::number(roi.realsize.y));
        f.textBox_roi_lty_PreviewKeyDown(Qt::Key_Return);
        f.textBox_roi_width->setText(QString::number(roi.realsize.width));
        f.textBox_roi_width_PreviewKeyDown(Qt::Key_Return);
        f.textBox_roi_height->setText(QString::number(roi.realsize.height));
        f.textBox_roi_height_PreviewKeyDown(Qt::Key_Return);
        // The ROI just completed is the last one: after the third, the index is 2. Wall and angle
        // are written straight to the lists, past the controls.
        const std::size_t i = f.session.rois.ROIs.size() - 1;
        f.session.rois.ROI_targetline[i] = roi.targetline;
        f.session.rois.ROI_targetangle[i] = roi.targetangle;
    }
    // The selector shows the last ROI's wall and angle, now that it has them.
    f.comboBox_roianal_SelectedIndexChanged();
}

// The applied items in the window's language, comma-separated.
QString itemsText(const Form1& form, const std::vector<std::pair<QString, QString>>& items) {
    // No items give an empty string, which showLoadedSettings shows as None.
    QStringList shown;
    for (const auto& [ja, en] : items) shown << form.lang(ja, en);
    return shown.join(QStringLiteral(", "));
}

}  // namespace

void Form1::connectSettingsLoad() {
    connect(b_loadparameter, &QPushButton::clicked, this, &Form1::b_loadparameter_Click);
}

void Form1::b_loadparameter_Click() {
    if (refuseWhileTracking()) return;
    // A video is needed because the file is checked against its frame size.
    if (!session.video.video_set) {
        dialogs()->showMessage(lang(QStringLiteral("はじめに動画ファイルを読み込んで下さい．"),
                                    QStringLiteral("Load a video file first.")));
        return;
    }
    const QString path = dialogs()->getOpenFileName(QStringLiteral("Setting_Information(*.txt)|*.txt"));
    if (path.isEmpty()) return;

    // Read and checked whole before anything changes, so a refused file leaves the set-up as it was.
    const velkor::SettingsRead read = velkor::readSettingsFile(path.toStdString(), session.video.frameSize());
    if (!read.ok()) {
        const QString text = refusalText(*this, read, path);
        textToLog(lang(QStringLiteral("・設定ファイルを読み込めませんでした"),
                       QStringLiteral("・The settings file was not loaded")));
        dialogs()->showMessage(text);
        return;
    }
    const velkor::SettingsContents& c = read.contents;
    // Arenas cannot replace results; asked before anything of the file is applied.
    if (c.arenas.size() > 1 && refuseArenaChange()) return;
    textToLog(
        lang(QStringLiteral("・設定ファイルを読み込みます"), QStringLiteral("・Loading a settings file")));

    // Each applied item in both languages, so the labels can follow a later language switch.
    std::vector<std::pair<QString, QString>> applied;
    // The box comes before the real sizes and the ROIs, because the scale that turns an ROI's
    // millimetres into pixels rests on it.
    if (c.aquarium) {
        velkor::setAquariumBox(session.arena().aquarium, session.rois, *c.aquarium);
        aquariumBoxSet();
        applied.emplace_back(QStringLiteral("水槽領域 (座標）"), QStringLiteral("Box (Coordinates)"));
    }
    // Both sizes are needed; a file with only one of them leaves the current measures as they are.
    if (c.real_width && c.real_height) {
        typeRealSize(*this, textBox_boxarea_width, *c.real_width, true);
        typeRealSize(*this, textBox_boxarea_height, *c.real_height, false);
        applied.emplace_back(QStringLiteral("水槽領域 (実寸）"), QStringLiteral("Box (Measures)"));
    }
    // Written straight into the calibration, after which calibration mode is ended as it is in a
    // session restore.
    if (c.fish) {
        velkor::CalibrationState& cal = session.arena().calibration;
        cal.size_fish = c.fish->size_fish;
        cal.max_fish = c.fish->max_fish;
        cal.min_fish = c.fish->min_fish;
        cal.ave_fish = c.fish->ave_fish;
        cal.bin_threshold = c.fish->bin_threshold;
        trackBar_sizebinary->setValue(cal.bin_threshold);
        endCalibrationMode();
        applied.emplace_back(QStringLiteral("魚領域サイズ"), QStringLiteral("Fish size"));
    }
    // A file without ROIs leaves the present ones in place, since it is addRois that clears them.
    if (!c.rois.empty()) {
        addRois(*this, c.rois);
        applied.emplace_back(QStringLiteral("ROI（%1個）").arg(c.rois.size()),
                             QStringLiteral("ROIs (%1)").arg(c.rois.size()));
    }
    // A single arena is already covered by the values above. For several, settingsArenas is handed
    // the current arena, so this must wait until the box, sizes and fish values are in it.
    if (c.arenas.size() > 1) {
        takeArenas(velkor::settingsArenas(c, session.arena()));
        applied.emplace_back(QStringLiteral("区画（%1個）").arg(c.arenas.size()),
                             QStringLiteral("Arenas (%1)").arg(c.arenas.size()));
    }
    if (c.exp_date) {
        tb_exp_date->setText(QString::fromStdString(*c.exp_date));
        applied.emplace_back(QStringLiteral("実験日"), QStringLiteral("Experiment date"));
    }

    // Kept as members so that showLoadedSettings can build the label again later without the file.
    loaded_settings_file_ = QFileInfo(path).fileName();
    loaded_settings_items_ = std::move(applied);
    showLoadedSettings();
    // Reads the member, because applied was moved from above and must not be used any more.
    textToLog(lang(QStringLiteral("    読み込みました: "), QStringLiteral("\tLoaded: ")) +
              itemsText(*this, loaded_settings_items_));
    showDisp();
}

// Can be called at any time, for example after a language switch: until a file has been loaded it
// leaves the labels alone, and afterwards it builds the text anew in the current language.
void Form1::showLoadedSettings() {
    if (loaded_settings_file_.isEmpty()) return;
    const QString items = itemsText(*this, loaded_settings_items_);
    label_readfromsettingfile->setText(loaded_settings_file_);
    label41->setText(
        lang(QStringLiteral("ファイルより以下の設定項目の読込完了（トラッキングタブにて変更可能）：\r\n"),
             QStringLiteral(
                 "Settings shown below has been loaded from the file (Data can be modified）：\r\n")) +
        (items.isEmpty() ? lang(QStringLiteral("なし"), QStringLiteral("None")) : items));
}
