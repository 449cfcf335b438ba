/*
 * Runs the slurm-array script against a live cluster and judges it by what it leaves behind: exit
 * status and printed job ids, the summary, the logs and Slurm's own job records. Each test writes
 * a video list in a temporary folder, submits through slurmArray and waits in queueEmptied before
 * it reads the results of a submitted run, because jobs write them after the script has returned.
 * The wait looks at the whole queue, so the tests cannot share the cluster with other work or run
 * at the same time as one another.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/batch_inputs.h"

// These tests submit to a real Slurm cluster: tests/slurm/single_node_cluster starts one on this
// machine, exports SLURM_CONF and runs this program. The cluster it starts has the partitions
// "main" (default) and "other" and a MaxArraySize of 4, so arrays hold at most 3 tasks.

namespace velkor {
namespace {

using testing::readFile;
using testing::shellQuoted;
using testing::TempDir;
namespace fs = std::filesystem;

const std::string kScript = std::string(VELKOR_SCRIPTS_DIR) + "/slurm-array";

struct ShellRun {
    // Stays -1 when the command did not exit by itself, for instance when a signal ended it.
    int status = -1;
    std::string output;  // stdout and stderr
};

// Both streams go to one file, which the next run in the same folder overwrites. The redirection
// is appended as text, so the command must be a single simple command; in a list joined by
// semicolons only the last one would be captured.
ShellRun run(const TempDir& dir, const std::string& command) {
    const std::string log = dir.file("command.log");
    const int rc = std::system((command + " > " + shellQuoted(log) + " 2>&1").c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(log)};
}

// Every number that follows pattern's text in output, e.g. the ids after "job array ".
std::vector<std::string> ids(const std::string& output, const std::string& pattern) {
    std::vector<std::string> found;
    // The iterator keeps a pointer to the regex, so it has to be a named object that outlives the
    // loop. The pattern goes in unescaped; special characters in it would act as regex syntax.
    const std::regex re(pattern + "([0-9]+)");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

class SlurmClusterTest : public ::testing::Test {
protected:
    // inputs is built from dir, and members are constructed in the order of declaration, so dir
    // must stay first.
    TempDir dir;
    testing::BatchInputs inputs{dir};

    void SetUp() override {
        ASSERT_NE(std::getenv("SLURM_CONF"), nullptr)
            << "these tests need the cluster that tests/slurm/single_node_cluster starts";
        ASSERT_TRUE(inputs.ok);
    }

    // A video list of the given files, one per line.
    std::string list(const std::vector<std::string>& videos, const std::string& name = "videos.txt") {
        std::string text;
        for (const std::string& v : videos) text += v + "\n";
        testing::writeTextFile(dir.file(name), text);
        return dir.file(name);
    }

    // options is put in unquoted so that it can hold several flags; a value with spaces has to
    // come already quoted, as the job name does. The other arguments are quoted here.
    ShellRun slurmArray(const std::string& options, const std::string& video_list, const std::string& out,
                        const std::string& tracker = VELKOR_TRACK_EXE) {
        return run(dir, "bash " + shellQuoted(kScript) + " --velkor-track " + shellQuoted(tracker) + " " +
                            options + " " + shellQuoted(video_list) + " " + shellQuoted(inputs.settings) +
                            " " + shellQuoted(out) + " -- --background-frames 0,5,11");
    }

    // Waits until no job is left in the queue: the tasks and the summary have ended (or died).
    static bool queueEmptied(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // -h drops the header, so an empty queue prints nothing. Error text is joined to the
            // output, so a squeue that fails with a message does not pass for an empty queue. The
            // query comes before the deadline check, so a limit of 0 still asks once.
            if (std::system("test -z \"$(squeue -h 2>&1)\"") == 0) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }

    static std::string jobRecord(const std::string& id) {
        // A static method has no fixture folder, so it brings its own for the log. Slurm forgets
        // ended jobs after a while, so the record has to be asked for soon after the queue is
        // empty.
        TempDir scratch;
        return run(scratch, "scontrol show job " + id).output;
    }
};

TEST_F(SlurmClusterTest, FolderAndJobNamesWithSpacesAndPercentSignsRunEveryTask) {
    // The unreadable video is in the middle, so task 2 has to fail while the tasks around it still
    // run.
    const std::vector<std::string> videos = {inputs.videos[0], inputs.broken, inputs.videos[1]};
    const std::string video_list = list(videos);
    struct Case {
        const char* folder;
        const char* job_name;
    };
    // Slurm expands %j, %a and %x in the file names of job output, so these folder names would
    // lead the logs elsewhere if they were passed on as they are.
    for (const Case& c :
         {Case{"batch 2", "fish run"}, Case{"run%j", "velkor"}, Case{"50% of 2 %a", "a %x b"}}) {
        SCOPED_TRACE(c.folder);
        const std::string out = dir.file(c.folder);
        const ShellRun submitted =
            slurmArray("--submit --job-name " + shellQuoted(c.job_name), video_list, out);
        ASSERT_EQ(submitted.status, 0) << submitted.output;
        ASSERT_TRUE(queueEmptied(std::chrono::minutes(3)));
        const std::string summary = readFile(out + "/summary.txt");
        EXPECT_NE(summary.find("1\tok\t" + inputs.videos[0]), std::string::npos) << summary;
        EXPECT_NE(summary.find("2\tFAILED (exit 1"), std::string::npos) << summary;
        EXPECT_NE(summary.find("3 videos, 1 failed, 0 without status"), std::string::npos) << summary;
        EXPECT_TRUE(fs::exists(out + "/results/clip1.avi_tracking.txt"));
        EXPECT_NE(readFile(out + "/logs/task-2.err").find("cannot read video"), std::string::npos);
        for (const std::string& id : ids(submitted.output, "Submitted job array "))
            EXPECT_NE(jobRecord(id).find("JobName=" + std::string(c.job_name) + "\n"), std::string::npos);
    }
}

TEST_F(SlurmClusterTest, TheSummaryRunsWithTheArraysPartitionTimeAndAccount) {
    const std::string out = dir.file("batch");
    const ShellRun submitted = slurmArray("--submit --partition other --time 7 --account lab",
                                          list({inputs.videos[0], inputs.videos[1]}), out);
    ASSERT_EQ(submitted.status, 0) << submitted.output;
    ASSERT_TRUE(queueEmptied(std::chrono::minutes(3)));
    EXPECT_NE(readFile(out + "/summary.txt").find("2 videos, 0 failed, 0 without status"), std::string::npos)
        << submitted.output;
    const std::vector<std::string> arrays = ids(submitted.output, "Submitted job array ");
    const std::vector<std::string> summaries = ids(submitted.output, "Submitted summary job ");
    ASSERT_EQ(arrays.size(), 1u) << submitted.output;
    ASSERT_EQ(summaries.size(), 1u) << submitted.output;
    // Two videos fit one array, so there is one id of each kind. --time counts minutes: 7 shows as
    // 00:07:00.
    for (const std::string& id : {arrays[0], summaries[0]}) {
        const std::string record = jobRecord(id);
        for (const char* field : {"Partition=other", "TimeLimit=00:07:00", "Account=lab"})
            EXPECT_NE(record.find(field), std::string::npos) << "job " << id << " lacks " << field << "\n"
                                                             << record;
    }
}

TEST_F(SlurmClusterTest, ATaskKilledByItsTimeLimitDidNotEnd) {
    // The real tracker, except for one video that never ends; Slurm kills it after a minute.
    const std::string tracker = dir.file("tracker");
    // exec replaces the shell, so the tracker's exit status is the script's own and the kill hits
    // sleep directly. Its 600 s lie far beyond the limit of 1 minute.
    testing::writeTextFile(tracker, "#!/bin/sh\ncase \"$1\" in *endless*) exec sleep 600 ;; esac\nexec " +
                                        shellQuoted(VELKOR_TRACK_EXE) + " \"$@\"\n");
    fs::permissions(tracker, fs::perms::owner_all);
    fs::copy_file(inputs.videos[1], dir.file("endless.avi"));
    const std::string out = dir.file("batch");
    const ShellRun submitted =
        slurmArray("--submit --time 1", list({inputs.videos[0], dir.file("endless.avi")}), out, tracker);
    ASSERT_EQ(submitted.status, 0) << submitted.output;
    // Longer than the other waits, since the job first has to use up its minute and then be
    // killed.
    ASSERT_TRUE(queueEmptied(std::chrono::minutes(4)));
    const std::string summary = readFile(out + "/summary.txt");
    EXPECT_NE(summary.find("1\tok\t"), std::string::npos) << summary;
    EXPECT_NE(summary.find("2\tdid not end"), std::string::npos) << summary;
    // A killed task leaves no status, so it counts apart from the failed ones.
    EXPECT_NE(summary.find("2 videos, 0 failed, 1 without status"), std::string::npos) << summary;
    // The notice of the kill comes from Slurm and not from the tracker, so the slurm-* logs are
    // joined and searched together instead of relying on one file name.
    std::string slurm_logs;
    for (const auto& entry : fs::directory_iterator(out + "/logs"))
        if (entry.path().filename().string().starts_with("slurm-"))
            slurm_logs += readFile(entry.path().string());
    EXPECT_NE(slurm_logs.find("DUE TO TIME LIMIT"), std::string::npos) << slurm_logs;
}

TEST_F(SlurmClusterTest, AUsedFolderIsRefusedUnlessForcedAndThenHoldsOnlyTheNewRun) {
    const std::string out = dir.file("batch");
    const std::string first = list({inputs.videos[0], inputs.broken, inputs.videos[1]});
    ASSERT_EQ(slurmArray("--submit", first, out).status, 0);
    ASSERT_TRUE(queueEmptied(std::chrono::minutes(3)));
    const std::string old_summary = readFile(out + "/summary.txt");
    ASSERT_NE(old_summary.find("3 videos, 1 failed"), std::string::npos) << old_summary;

    // The same videos in another order: the unreadable one moves from task 2 to task 3, so
    // leftovers of the first run would show.
    const std::string second = list({inputs.videos[1], inputs.videos[0], inputs.broken}, "again.txt");
    const ShellRun refused = slurmArray("--submit", second, out);
    EXPECT_EQ(refused.status, 2) << refused.output;
    EXPECT_NE(refused.output.find("--force"), std::string::npos) << refused.output;
    EXPECT_TRUE(queueEmptied(std::chrono::seconds(0))) << "a refused run submits nothing";
    EXPECT_EQ(readFile(out + "/summary.txt"), old_summary);

    // Written but never run, as a run cancelled before its tasks started: nothing of the old run
    // may pass for it.
    const ShellRun forced = slurmArray("--force", second, out);
    ASSERT_EQ(forced.status, 0) << forced.output;
    EXPECT_FALSE(fs::exists(out + "/summary.txt"));
    for (const char* folder : {"status", "results", "logs"})
        EXPECT_TRUE(fs::is_empty(out + "/" + folder)) << folder;
    const ShellRun unrun = run(dir, "bash " + shellQuoted(kScript) + " --summary " + shellQuoted(out));
    EXPECT_NE(unrun.status, 0);
    EXPECT_NE(unrun.output.find("3 videos, 0 failed, 3 without status"), std::string::npos) << unrun.output;

    // --force again, because the forced write above already made it a used folder.
    const ShellRun resubmitted = slurmArray("--submit --force", second, out);
    ASSERT_EQ(resubmitted.status, 0) << resubmitted.output;
    ASSERT_TRUE(queueEmptied(std::chrono::minutes(3)));
    const std::string summary = readFile(out + "/summary.txt");
    EXPECT_NE(summary.find("1\tok\t" + inputs.videos[1]), std::string::npos) << summary;
    EXPECT_NE(summary.find("3\tFAILED (exit 1"), std::string::npos) << summary;
    EXPECT_NE(summary.find("3 videos, 1 failed, 0 without status"), std::string::npos) << summary;
}

TEST_F(SlurmClusterTest, MoreVideosThanMaxArraySizeRunAsSeveralArraysWithOneSummary) {
    std::vector<std::string> videos;
    // Seven videos at no more than 3 tasks per array need three arrays. The fifth, unreadable,
    // falls beyond the first array, so its number in the summary and the logs must count on across
    // arrays.
    for (int k = 1; k <= 7; ++k) {
        const std::string copy = dir.file("fish" + std::to_string(k) + ".avi");
        fs::copy_file(k == 5 ? inputs.broken : inputs.videos[k % 2], copy);
        videos.push_back(copy);
    }
    const std::string out = dir.file("batch");
    const ShellRun submitted = slurmArray("--submit --max-parallel 2", list(videos), out);
    ASSERT_EQ(submitted.status, 0) << submitted.output;
    EXPECT_EQ(ids(submitted.output, "Submitted job array ").size(), 3u) << submitted.output;
    EXPECT_EQ(ids(submitted.output, "Submitted summary job ").size(), 1u) << submitted.output;
    ASSERT_TRUE(queueEmptied(std::chrono::minutes(3)));
    const std::string summary = readFile(out + "/summary.txt");
    for (int k = 1; k <= 7; ++k) {
        const std::string line = std::to_string(k) + (k == 5 ? "\tFAILED (exit 1" : "\tok\t" + videos[k - 1]);
        EXPECT_NE(summary.find(line), std::string::npos) << line << "\n" << summary;
        EXPECT_TRUE(fs::exists(out + "/logs/task-" + std::to_string(k) + ".err")) << k;
    }
    EXPECT_NE(summary.find("7 videos, 1 failed, 0 without status"), std::string::npos) << summary;
    EXPECT_NE(readFile(out + "/logs/task-5.err").find("cannot read video"), std::string::npos);
}

}  // namespace
}  // namespace velkor
