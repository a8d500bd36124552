// The studio's workers: a fixed number of threads that answer requests (a preview, a check, a
// sheet, a picture's reading), apart from the connections, which wait on the server's event
// loop. A request that finds every worker busy and the waiting line full is refused, never
// queued without end.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace studio {

class Workers {
  public:
    // `count` threads; at most `waiting` tasks wait for one of them.
    Workers(std::size_t count, std::size_t waiting);
    // Waits for the tasks under way (those still waiting are dropped).
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Runs `task` on a worker, now or once one is free; false, with the task dropped, when
    // every worker is busy and `waiting` tasks wait already.
    [[nodiscard]] bool offer(std::function<void()> task);

    // Takes no more tasks and drops those waiting; true once the tasks under way are done, false
    // when they are not within `within`.
    bool finish(std::chrono::milliseconds within);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// A request or answer of more than a few KiB was handled on this thread: its memory is given
// back to the system once the task ends.
void noteLargeRequest();

}  // namespace studio
