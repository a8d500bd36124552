// The studio's bounded pool of workers that answer requests apart from the connections.
#include "workers.h"

#include <malloc.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace studio {
namespace {

thread_local bool largeRequest = false;

void giveMemoryBack() {
    if (largeRequest) {
        largeRequest = false;
        ::malloc_trim(0);
    }
}

}  // namespace

struct Workers::State {
    std::mutex lock;
    std::condition_variable wake;  // a task waits, or the workers are to end
    std::condition_variable idle;  // a task has ended
    std::deque<std::function<void()>> tasks;
    std::size_t waiting = 0;
    std::size_t busy = 0;
    bool ending = false;
    std::vector<std::thread> threads;

    void work() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [this] { return ending || !tasks.empty(); });
            if (tasks.empty()) {
                return;
            }
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            ++busy;
            hold.unlock();
            task();
            task = nullptr;
            giveMemoryBack();
            hold.lock();
            --busy;
            idle.notify_all();
        }
    }
};

Workers::Workers(std::size_t count, std::size_t waiting) : state_(std::make_shared<State>()) {
    state_->waiting = waiting;
    for (std::size_t i = 0; i < count; ++i) {
        // Each thread holds the state, so that one still busy when the program ends early
        // never finds it gone.
        state_->threads.emplace_back([s = state_] { s->work(); });
    }
}

Workers::~Workers() {
    if (!finish(std::chrono::hours(1))) {
        for (std::thread& t : state_->threads) {
            t.detach();
        }
        return;
    }
    for (std::thread& t : state_->threads) {
        t.join();
    }
}

bool Workers::offer(std::function<void()> task) {
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        const std::size_t free = state_->threads.size() - state_->busy;
        if (state_->ending || state_->tasks.size() >= free + state_->waiting) {
            return false;
        }
        state_->tasks.push_back(std::move(task));
    }
    state_->wake.notify_one();
    return true;
}

bool Workers::finish(std::chrono::milliseconds within) {
    std::unique_lock<std::mutex> hold(state_->lock);
    state_->ending = true;
    state_->tasks.clear();
    state_->wake.notify_all();
    return state_->idle.wait_for(hold, within, [this] { return state_->busy == 0; });
}

void noteLargeRequest() {
    largeRequest = true;
}

}  // namespace studio
