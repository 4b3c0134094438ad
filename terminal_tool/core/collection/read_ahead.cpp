/*
 * Lets several workers read items ahead of one writer that takes them in order. Workers claim
 * indices in increasing order under one mutex, run read without it, then mark the item ready and
 * wake everyone. The writer calls waitFor for each index in turn, which also moves the window
 * forward. stop sets a flag that workers check before claiming.
 */
#include "read_ahead.h"

ReadAhead::ReadAhead(int count, int workers, int lookahead, std::function<void(int)> read)
    : count_(count), lookahead_(lookahead), read_(std::move(read)),
      ready_(static_cast<std::size_t>(count), false) {
    for (int w = 0; w < workers; ++w)
        threads_.emplace_back([this] { work(); });
}

ReadAhead::~ReadAhead() {
    stop();
}

void ReadAhead::work() {
    for (;;) {
        int index;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Example: with the writer at 3 and lookahead 4, items up to 6 may start.
            changed_.wait(
                lock, [&] { return stopped_ || next_ >= count_ || next_ < writing_ + lookahead_; });
            if (stopped_ || next_ >= count_)
                return;
            index = next_++;
        }
        // Runs unlocked, so other workers and the writer keep going meanwhile.
        read_(index);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ready_[static_cast<std::size_t>(index)] = true;
        }
        changed_.notify_all();
    }
}

void ReadAhead::waitFor(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    writing_ = index;
    changed_.notify_all();
    changed_.wait(lock, [&] { return ready_[static_cast<std::size_t>(index)]; });
}

void ReadAhead::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) {
        if (t.joinable())
            t.join();
    }
}
