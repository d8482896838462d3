#include "kit/loose_thread.h"

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <vector>

namespace pexa {

struct LooseThread::Ending {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

namespace {
struct LeftThread {
    std::shared_ptr<LooseThread::Ending> ending;
    std::thread thread;
};

// Never destroyed: threads left behind may reach it until the process ends.
struct Graveyard {
    std::mutex program; // held by work touching shared state, and by the shutdown
    bool shuttingDown = false;
    std::mutex listMutex;
    std::vector<LeftThread> left;
};

Graveyard& graveyard() {
    static Graveyard* g = new Graveyard;
    return *g;
}

bool hasEnded(LooseThread::Ending& e) {
    std::lock_guard lock(e.mutex);
    return e.done;
}

// Joins the threads left behind that have ended; with `all`, lets the others go for good.
void reap(bool all) {
    Graveyard& g = graveyard();
    std::lock_guard lock(g.listMutex);
    for (auto it = g.left.begin(); it != g.left.end();) {
        if (hasEnded(*it->ending)) {
            it->thread.join();
            it = g.left.erase(it);
        } else if (all) {
            it->thread.detach();
            it = g.left.erase(it);
        } else {
            ++it;
        }
    }
}

void shutDown() {
    Graveyard& g = graveyard();
    {
        std::lock_guard lock(g.program);
        if (g.shuttingDown) return;
        g.shuttingDown = true;
    }
    reap(true);
}

// The shutdown runs while the application object goes (its libraries still whole), or at exit
// when there is none.
void watchForShutdown() {
    static std::once_flag once;
    std::call_once(once, [] {
        qAddPostRoutine(shutDown);
        std::atexit(shutDown);
    });
}
} // namespace

LooseThread::LooseThread(std::function<void()> work) : ending_(std::make_shared<Ending>()) {
    watchForShutdown();
    thread_ = std::thread([ending = ending_, work = std::move(work)] {
        work();
        std::lock_guard lock(ending->mutex);
        ending->done = true;
        ending->ended.notify_all();
    });
}

LooseThread::~LooseThread() {
    finish(0);
}

bool LooseThread::finish(int ms) {
    if (!thread_.joinable()) return true;
    bool done = false;
    {
        std::unique_lock lock(ending_->mutex);
        done = ending_->ended.wait_for(lock, std::chrono::milliseconds(qMax(ms, 0)), [this] { return ending_->done; });
    }
    if (done) {
        thread_.join();
        return true;
    }
    reap(false);
    Graveyard& g = graveyard();
    std::unique_lock program(g.program);
    if (g.shuttingDown) {
        thread_.detach();
    } else {
        std::lock_guard lock(g.listMutex);
        g.left.push_back({ending_, std::move(thread_)});
    }
    return false;
}

std::unique_lock<std::mutex> LooseThread::holdProgram() {
    Graveyard& g = graveyard();
    std::unique_lock lock(g.program);
    if (g.shuttingDown) {
        lock.unlock();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    return lock;
}

} // namespace pexa
