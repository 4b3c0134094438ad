#pragma once
// Items read ahead of a writer by a few worker threads: the slow part of each item (connecting
// to a terminal, waiting for its answers) overlaps with the others', while one writer takes the
// items in their order. Workers run at most `lookahead` items beyond the writer, so what is
// read and waiting stays bounded.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ReadAhead {
public:
    // read(index) runs on a worker for each item from 0 to count - 1, in that order of start;
    // it must not throw.
    ReadAhead(int count, int workers, int lookahead, std::function<void(int)> read);
    // Stops and waits for the workers.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The writer is at item index: waits until it was read (workers may now run up to
    // index + lookahead).
    void waitFor(int index);
    // No item is started any more; waits until the items begun are read.
    void stop();

private:
    void work();

    const int count_;
    const int lookahead_;
    std::function<void(int)> read_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;    // the next item to start
    int writing_ = 0; // the item the writer is at
    bool stopped_ = false;
    std::vector<bool> ready_;
    std::vector<std::thread> threads_;
};
