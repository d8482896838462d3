#include "kit/thai_id_card_reader.h"

#include "kit/loose_thread.h"
#include "kit/pcsc.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace pexa {

namespace {
const QString noService = QStringLiteral("ไม่พบบริการสมาร์ทการ์ด (PC/SC) ในเครื่องนี้");
const QString noReader = QStringLiteral("ไม่พบเครื่องอ่านบัตร");
const QString insertCard = QStringLiteral("กรุณาเสียบบัตรประชาชน");
const QString reading = QStringLiteral("กำลังอ่านบัตร...");
const QString readingPhoto = QStringLiteral("กำลังอ่านรูปถ่าย...");
const QString done = QStringLiteral("อ่านบัตรเรียบร้อย");
const QString removed = QStringLiteral("บัตรถูกถอดออกก่อนอ่านเสร็จ กรุณาเสียบบัตรใหม่");
const QString notThaiId = QStringLiteral("บัตรนี้ไม่ใช่บัตรประชาชน");
const QString failed = QStringLiteral("อ่านบัตรไม่สำเร็จ: ");
// How long one wait for a reader change lasts when nothing cancels it.
constexpr int waitMs = 300;
// The longest close() waits for the watch to end; a watch stuck in the service is left behind.
constexpr int stopWaitMs = 250;
// A card just inserted may not answer at once: connecting is tried again for about a second.
constexpr int connectTries = 10;
constexpr int connectPauseMs = 100;

std::atomic<quint64> g_watches{0};
} // namespace

// One watch of the readers, from open() to close(). Its thread owns it together with the component,
// so a watch left behind by close() ends by itself; it tells the component nothing once closed.
struct ThaiIdCardReader::Watch {
    Watch(ThaiIdCardReader* owner, Cards cards) : cards(cards), owner(owner) {}

    void run();

    const quint64 id = ++g_watches;
    const Cards cards;
    const std::shared_ptr<pcsc::Context> context = std::make_shared<pcsc::Context>();
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable wake;
    ThaiIdCardReader* owner; // under the mutex; none once closed

private:
    // The card channel of one read: every command goes through PC/SC, and a stop ends the read.
    class Channel : public idcard::Channel {
    public:
        Channel(pcsc::Card& card, const std::atomic<bool>& stopping) : card_(card), stopping_(stopping) {}
        QByteArray transmit(const QByteArray& command) override {
            if (stopping_) throw idcard::CardError(idcard::CardError::Kind::Stopped, QStringLiteral("stopped"));
            QByteArray answer;
            const pcsc::Outcome o = card_.transmit(command, answer);
            if (stopping_) throw idcard::CardError(idcard::CardError::Kind::Stopped, QStringLiteral("stopped"));
            if (o.ok() && answer.size() >= 2) return answer;
            if (o.result == pcsc::Result::CardRemoved || o.result == pcsc::Result::NoCard || cardLeft())
                throw idcard::CardError(idcard::CardError::Kind::Removed, o.text());
            throw idcard::CardError(idcard::CardError::Kind::Failed,
                                    o.ok() ? QStringLiteral("the card gave an answer without a status") : o.text());
        }

    private:
        // A card pulled out mid-command shows as a failed or empty exchange, and the reader may take a
        // moment to notice that the card is gone.
        bool cardLeft() {
            for (int i = 0; i < 10 && !stopping_; ++i) {
                QByteArray atr;
                bool present = false;
                if (!card_.status(atr, present).ok() || !present) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            return false;
        }

        pcsc::Card& card_;
        const std::atomic<bool>& stopping_;
    };

    // Hands `deliver` to the component on its thread, unless the watch has been closed by then.
    template <typename Deliver> void tell(Deliver deliver) {
        std::lock_guard lock(mutex);
        if (!owner) return;
        ThaiIdCardReader* to = owner;
        QMetaObject::invokeMethod(
            to,
            [to, watch = id, deliver = std::move(deliver)] {
                if (to->watch_ && to->watch_->id == watch) deliver(to);
            },
            Qt::QueuedConnection);
    }
    void say(const QString& text) {
        if (text == said_) return;
        said_ = text;
        tell([text](ThaiIdCardReader* r) {
            r->status_ = text;
            emit r->statusChange(text);
        });
    }
    // Waits, unless a stop comes first.
    void pause(int ms) {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
    }
    void readCard(const QString& reader);

    QString said_;
    bool readFailed_ = false;
};

// After every call to the service the watch looks whether it was closed meanwhile: a watch left
// behind makes no further call but the release, which it makes holding the program (see LooseThread).
void ThaiIdCardReader::Watch::run() {
    pcsc::Context& pc = *context;
    QHash<QString, std::uint32_t> known; // reader name -> state last seen
    // The readers seen without a card: with InsertedAfterOpen only their cards are read.
    QSet<QString> emptied;
    while (!stopping) {
        if (!pc.isEstablished()) {
            const pcsc::Outcome established = pc.establish();
            if (stopping) break;
            if (!established.ok()) {
                say(noService);
                pause(1000);
                continue;
            }
            known.clear();
            // A card found after the service came back may be the one that was in before.
            emptied.clear();
        }
        QStringList readers;
        const pcsc::Outcome listed = pc.listReaders(readers);
        if (stopping) break;
        if (listed.result == pcsc::Result::NoService) {
            pc.release();
            continue;
        }
        if (!listed.ok() && listed.result != pcsc::Result::NoReaders) {
            say(failed + listed.text());
            pause(1000);
            continue;
        }
        if (readers.isEmpty()) say(noReader);
        // A reader unplugged and plugged in again starts afresh.
        for (auto it = emptied.begin(); it != emptied.end();)
            it = readers.contains(*it) ? std::next(it) : emptied.erase(it);

        QList<pcsc::ReaderState> states;
        for (const QString& r : readers)
            states.append({r, known.value(r, 0), 0, {}});
        const pcsc::Outcome waited = pc.waitForChange(states, true, waitMs);
        if (stopping) break;
        if (waited.result == pcsc::Result::NoService) {
            pc.release();
            continue;
        }
        if (waited.result == pcsc::Result::Timeout || waited.result == pcsc::Result::Cancelled) continue;
        if (!waited.ok()) {
            // A reader unplugged during the wait: list them again.
            pause(waitMs);
            continue;
        }
        QHash<QString, std::uint32_t> next;
        bool anyPresent = false;
        for (const pcsc::ReaderState& s : states) {
            const std::uint32_t stateNow = s.now & ~std::uint32_t(0x0002); // without the "changed" flag
            const bool wasPresent =
                known.contains(s.name) && pcsc::ReaderState{s.name, 0, known.value(s.name), {}}.present();
            next.insert(s.name, stateNow);
            anyPresent = anyPresent || s.present();
            if (s.empty()) emptied.insert(s.name);
            const bool wanted = cards == Cards::Any || emptied.contains(s.name);
            if (s.present() && !wasPresent && wanted && !stopping) readCard(s.name);
        }
        known = next;
        // A failed read keeps its status until the next card, so the user sees why.
        if (!anyPresent && !readers.isEmpty() && !readFailed_) say(insertCard);
    }
    const auto program = LooseThread::holdProgram();
    pc.release();
}

void ThaiIdCardReader::Watch::readCard(const QString& reader) {
    say(reading);
    readFailed_ = true; // until the whole card is read
    pcsc::Card card;
    struct Disconnect {
        pcsc::Card& card;
        ~Disconnect() {
            const auto program = LooseThread::holdProgram();
            card.disconnect();
        }
    } disconnect{card};
    pcsc::Outcome connected;
    for (int i = 0; i < connectTries && !stopping; ++i) {
        connected = context->connect(reader, card);
        if (connected.ok() || connected.result == pcsc::Result::NoService) break;
        pause(connectPauseMs);
    }
    if (stopping) {
        readFailed_ = false;
        return;
    }
    if (!connected.ok()) {
        say(connected.result == pcsc::Result::NoCard || connected.result == pcsc::Result::CardRemoved
                ? removed
                : failed + connected.text());
        return;
    }
    QByteArray atr;
    bool present = false;
    card.status(atr, present);
    Channel channel(card, stopping);
    try {
        idcard::CardData data = idcard::readText(channel, atr);
        tell([data](ThaiIdCardReader* r) { emit r->readTextFinish(data); });
        say(readingPhoto);
        data.Photo = idcard::readPhoto(channel, atr);
        tell([data](ThaiIdCardReader* r) { emit r->readFinish(data); });
        readFailed_ = false;
        say(done);
    } catch (const idcard::CardError& e) {
        switch (e.kind()) {
        case idcard::CardError::Kind::Removed:
            say(removed);
            break;
        case idcard::CardError::Kind::NotThaiIdCard:
            say(notThaiId);
            break;
        case idcard::CardError::Kind::Stopped:
            readFailed_ = false;
            break;
        case idcard::CardError::Kind::Failed:
            say(failed + QString::fromUtf8(e.what()));
            break;
        }
    }
}

ThaiIdCardReader::ThaiIdCardReader(QObject* parent) : QObject(parent) {}

ThaiIdCardReader::~ThaiIdCardReader() {
    close();
}

void ThaiIdCardReader::open(Cards cards) {
    if (watch_) return;
    watch_ = std::make_shared<Watch>(this, cards);
    thread_ = std::make_unique<LooseThread>([watch = watch_] { watch->run(); });
}

void ThaiIdCardReader::close() {
    if (!watch_) return;
    // From here on nothing of this watch reaches the component, whatever is still on its way.
    const std::shared_ptr<Watch> watch = std::move(watch_);
    {
        std::lock_guard lock(watch->mutex);
        watch->stopping = true;
        watch->owner = nullptr;
    }
    watch->wake.notify_all();
    // A wait in the service ends at once when cancelled. The cancel goes to the service too, which
    // may not answer, so it is sent from a thread of its own.
    LooseThread cancel([context = watch->context]() mutable {
        context->cancel();
        const auto program = LooseThread::holdProgram();
        context.reset();
    });
    const QDeadlineTimer deadline(stopWaitMs);
    thread_->finish(int(deadline.remainingTime()));
    cancel.finish(int(deadline.remainingTime()));
    thread_.reset();
}

bool ThaiIdCardReader::isOpen() const {
    return watch_ != nullptr;
}

} // namespace pexa
