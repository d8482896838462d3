#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pexa {

// A thread for work that may block in a call to a service outside the program (a database server,
// the smart-card service) that does not answer. Its owner waits for it only a bounded time: a thread
// that has not ended by then is left to end by itself, and is never destroyed while it runs. The
// work must then own what it uses (shared state, its own connection) and leave the owner alone.
// Threads left behind are reaped as they end; those still blocked when the program shuts down stay
// parked there (see holdProgram), so the shutdown neither waits for them nor crashes under them.
class LooseThread {
public:
    explicit LooseThread(std::function<void()> work);
    // Leaves the work running when it has not ended.
    ~LooseThread();
    LooseThread(const LooseThread&) = delete;
    LooseThread& operator=(const LooseThread&) = delete;

    // Waits up to `ms` milliseconds for the work to end. True when it has and the thread is gone;
    // otherwise the thread is left to end by itself and this object no longer refers to it.
    bool finish(int ms);

    // For the work: held while it touches what the whole program shares (the list of database
    // connections, the smart-card library) after a call that may have blocked. The shutdown of the
    // program waits while it is held; once the shutdown has begun it is never given, and the thread
    // stays parked until the process ends. Hold it briefly, never across a call that may block.
    [[nodiscard]] static std::unique_lock<std::mutex> holdProgram();

    struct Ending;

private:
    std::shared_ptr<Ending> ending_;
    std::thread thread_;
};

} // namespace pexa
