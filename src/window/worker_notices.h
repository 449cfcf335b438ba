#pragma once

#include <deque>
#include <mutex>
#include <utility>

#include <QMetaObject>
#include <QObject>

// Carries the workers' progress and completion to the window thread in the order they happened.
// A worker appends under a lock and wakes the window with an argument-free queued call, so no data
// crosses threads inside the toolkit's event, where a data-race checker cannot follow it.
class WorkerNotices {
public:
    enum class Worker { Tracking, VideoExport };
    struct Notice {
        Worker worker;
        int run = 0;        // which run of that worker sent it
        int percent = -1;   // a progress report, or -1 for the end of the run
    };

    void post(QObject* window, const char* drain_slot, const Notice& notice) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(notice);
        }
        QMetaObject::invokeMethod(window, drain_slot, Qt::QueuedConnection);
    }

    std::deque<Notice> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(queue_, {});
    }

private:
    std::mutex mutex_;
    std::deque<Notice> queue_;
};
