#pragma once
// Shared by the screen benchmarks: how long the screen's thread could not run its event loop, and a
// wait that keeps the loop running.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace pexa::bench {

// Records how late a 2 ms timer fires: the longest stretch the event loop could not run.
class BlockWatch {
public:
    BlockWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            worst_ = std::max(worst_, since_.nsecsElapsed() / 1e6 - 2.0);
            since_.restart();
        });
    }
    void start() {
        since_.start();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return std::max(worst_, since_.nsecsElapsed() / 1e6 - 2.0);
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    double worst_ = 0;
};

template <typename F> void waitFor(F&& condition) {
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace pexa::bench
