#pragma once

// A one-way pipe from one producing thread to a worker thread of its own, in batches: the
// producer appends items to an open batch; a full batch is handed to the worker, which
// runs the consumer over it while the producer fills the next. At most `depth` batches
// wait for the worker; a producer that gets that far ahead waits (the pipe is bounded).
// Items are handed over a batch at a time, so the lock is taken once per batch, not per
// item; spent batches go back to the producer with their capacity, so a long run
// allocates nothing once the first batches exist. A spent batch may be made to rest for
// `rest` turns before it is filled again (the oldest first): the worker's core has read
// its memory last, and a producer on another core writing lines that core still holds
// waits for each of them; rested lines have left that core's cache.
//
// Threads: Start, Put, Settle, Stop and the destructor belong to the producing thread;
// the consumer runs on the pipe's worker thread, one batch after the other in the order
// the producer put them. Settle hands the open batch over and waits until the worker has
// consumed everything put so far: after it, and until the next Put, the producer may touch
// what the consumer works on. Everything the producer wrote before a Put is visible to
// the consumer when it gets that item, and everything the consumer did is visible to the
// producer after Settle or Stop.
//
// An exception thrown by the consumer ends the consuming of that run (later batches are
// dropped) and is thrown again from the producer's next Settle or Stop.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

template <typename Item>
class BatchPipe {
public:
    using Batch = std::vector<Item>;
    using Consumer = std::function<void(Batch&)>;

    // Items per batch and the number of full batches that may wait for the worker.
    static constexpr size_t DefaultBatchItems = 4096;
    static constexpr size_t DefaultDepth = 4;

    // `rest`: the number of spent batches kept back before the oldest is filled again
    // (at most batchItems * (depth + rest + 2) items exist).
    explicit BatchPipe(size_t batchItems = DefaultBatchItems, size_t depth = DefaultDepth, size_t rest = 0)
        : batchItems_(batchItems > 0 ? batchItems : 1), depth_(depth > 0 ? depth : 1), rest_(rest)
    {
    }
    BatchPipe(const BatchPipe&) = delete;
    BatchPipe& operator=(const BatchPipe&) = delete;
    // Stops a running worker; an exception the consumer left is dropped.
    ~BatchPipe()
    {
        try {
            Stop();
        } catch (...) {
        }
    }

    // Starts the worker with its consumer; a running worker is stopped first.
    void Start(Consumer consumer)
    {
        Stop();
        consumer_ = std::move(consumer);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = false;
            handed_ = 0;
            consumed_ = 0;
            failure_ = nullptr;
            failed_ = false;
        }
        open_ = TakeBatch();
        worker_ = std::thread([this] { Work(); });
    }

    // The worker runs (between Start and Stop).
    bool IsRunning() const { return worker_.joinable(); }

    // Appends an item to the open batch; a full batch goes to the worker (waiting while
    // `depth` batches already wait). The pipe must be running.
    void Put(Item item)
    {
        open_.push_back(std::move(item));
        if (open_.size() >= batchItems_) Hand();
    }
    // The slot of a new item, appended in place (a default-made item) for the producer
    // to fill; it goes to the worker with the next Put, Settle or Stop.
    Item& Next()
    {
        if (open_.size() >= batchItems_) Hand();
        return open_.emplace_back();
    }

    // Hands the open batch over and waits until the worker has consumed every item. No
    // effect while the pipe is not running. Throws what the consumer threw.
    // `whileWaiting`, when given, runs on this thread every `interval` of the wait, the
    // pipe's lock not held, so that a producer with other duties (a GUI thread) keeps
    // them; it may settle the pipe itself but must not put items.
    void Settle(const std::function<void()>& whileWaiting = nullptr,
                std::chrono::milliseconds interval = std::chrono::milliseconds(10))
    {
        if (!IsRunning()) return;
        Hand();
        std::unique_lock<std::mutex> lock(mutex_);
        const auto settled = [this] { return consumed_ == handed_; };
        if (whileWaiting) {
            while (!idle_.wait_for(lock, interval, settled)) {
                lock.unlock();
                whileWaiting();
                lock.lock();
            }
        } else {
            idle_.wait(lock, settled);
        }
        TakeFailure(lock);
    }

    // Settles, ends the worker and waits for it. Throws what the consumer threw.
    void Stop()
    {
        if (!IsRunning()) return;
        Hand();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_one();
        worker_.join();
        consumer_ = nullptr;
        std::unique_lock<std::mutex> lock(mutex_);
        TakeFailure(lock);
    }

private:
    // The oldest spent batch when more than `rest` are spent, else a new one of full
    // capacity.
    Batch TakeBatch()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (spent_.size() > rest_) {
                Batch batch = std::move(spent_.front());
                spent_.pop_front();
                return batch;
            }
        }
        Batch batch;
        batch.reserve(batchItems_);
        return batch;
    }

    // Queues the open batch (nothing when it is empty) and opens the next; waits while
    // `depth` batches wait already.
    void Hand()
    {
        if (open_.empty()) return;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            room_.wait(lock, [this] { return queued_.size() < depth_; });
            queued_.push_back(std::move(open_));
            ++handed_;
        }
        work_.notify_one();
        open_ = TakeBatch();
    }

    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
            if (queued_.empty()) return; // stopping, and nothing left
            Batch batch = std::move(queued_.front());
            queued_.pop_front();
            room_.notify_one();
            const bool failed = failed_;
            lock.unlock();
            if (!failed) {
                try {
                    consumer_(batch);
                } catch (...) {
                    const std::lock_guard<std::mutex> relock(mutex_);
                    failure_ = std::current_exception();
                    failed_ = true;
                }
            }
            batch.clear();
            lock.lock();
            spent_.push_back(std::move(batch));
            ++consumed_;
            if (consumed_ == handed_) idle_.notify_one();
        }
    }

    void TakeFailure(std::unique_lock<std::mutex>& lock)
    {
        std::exception_ptr failure = std::exchange(failure_, nullptr);
        lock.unlock();
        if (failure) std::rethrow_exception(failure);
    }

    const size_t batchItems_;
    const size_t depth_;
    const size_t rest_;
    Consumer consumer_;
    std::thread worker_;
    // The producer's batch being filled.
    Batch open_;
    // Under mutex_, on cache lines apart from the producer's batch: the batches waiting for the worker, spent ones for the producer, the
    // counts handed over and consumed, a stop request and the consumer's failure.
    alignas(64) std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::condition_variable idle_;
    std::deque<Batch> queued_;
    std::deque<Batch> spent_;
    size_t handed_ = 0;
    size_t consumed_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    bool failed_ = false; // the consumer threw during this run
    // Keeps what follows the pipe off the shared lines.
    alignas(64) char end_ = 0;
};
