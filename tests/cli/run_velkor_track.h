#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_video.h"

namespace velkor::testing {

struct ToolOutput {
    int status = -1;  // exit status; -1 when it did not exit normally
    std::string out, err;
};

// Runs the headless tracker with args (a shell command line) and collects what it printed.
inline ToolOutput runVelkorTrack(const TempDir& dir, const std::string& args) {
    const std::string out_file = dir.file("stdout.txt"), err_file = dir.file("stderr.txt");
    const std::string cmd = std::string(VELKOR_TRACK_EXE) + " " + args + " > " + out_file + " 2> " + err_file;
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(out_file), readFile(err_file)};
}

// Runs the tool with args (one each, no shell) in a child of its own. file_limit > 0 caps the
// size of every file it writes, as a full disk would. Its memory is capped too, so that a run
// that reads or allocates without end fails here instead of taking the machine's memory; the
// sanitizers reserve far more address space than that and check memory themselves.
inline ToolOutput runVelkorTrack(const TempDir& dir, const std::vector<std::string>& args,
                                 long file_limit = 0) {
    const std::string out_file = dir.file("stdout.txt"), err_file = dir.file("stderr.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (file_limit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(file_limit), static_cast<rlim_t>(file_limit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        const rlimit memory{rlim_t{4} << 30, rlim_t{4} << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        std::vector<char*> argv{const_cast<char*>(VELKOR_TRACK_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VELKOR_TRACK_EXE, argv.data());
        ::_exit(127);
    }
    int rc = 0;
    ::waitpid(pid, &rc, 0);
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, readFile(out_file), readFile(err_file)};
}

}  // namespace velkor::testing
