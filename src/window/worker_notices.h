#pragma once

#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <QMetaObject>
#include <QObject>

#include "tracking/tracking.h"

// Carries the workers' progress and completion to the window thread in the order they happened.
// A worker appends under a lock and wakes the window with an argument-free queued call, so no data
// crosses threads inside the toolkit's event, where a data-race checker cannot follow it.
class WorkerNotices {
public:
    enum class Worker { Tracking, VideoExport, Background };
    struct Notice {
        Worker worker;
        int run = 0;                               // which run of that worker sent it
        int percent = -1;                          // a progress report, or -1 for the end of the run
        std::vector<velkor::TrackedFrame> frames;  // tracking: the frames tracked since the last notice
    };

    void post(QObject* window, const char* drain_slot, Notice notice) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(notice));
        }
        QMetaObject::invokeMethod(window, drain_slot, Qt::QueuedConnection);
    }

    std::deque<Notice> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(queue_, {});
    }

    // Moves the tracked frames out of the queued notices of one tracking run, in order; the
    // notices stay queued without them.
    std::vector<velkor::TrackedFrame> takeFrames(int run) {
        std::vector<velkor::TrackedFrame> frames;
        std::lock_guard<std::mutex> lock(mutex_);
        for (Notice& n : queue_) {
            if (n.worker != Worker::Tracking || n.run != run) continue;
            frames.insert(frames.end(), n.frames.begin(), n.frames.end());
            n.frames.clear();
        }
        return frames;
    }

private:
    std::mutex mutex_;
    std::deque<Notice> queue_;
};
