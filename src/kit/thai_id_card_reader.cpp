#include "kit/thai_id_card_reader.h"

#include "kit/pcsc.h"

#include <QHash>
#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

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
// How long one wait for a reader change lasts: the longest a close() waits for the thread.
constexpr int waitMs = 300;
// A card just inserted may not answer at once: connecting is tried again for about a second.
constexpr int connectTries = 10;
constexpr int connectPauseMs = 100;
} // namespace

class ThaiIdCardReader::Watcher : public QThread {
    Q_OBJECT
public:
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        context_.cancel();
        wait();
        stopping_ = false;
    }

signals:
    void status(const QString& text);
    void text(const pexa::idcard::CardData& card);
    void photo(const pexa::idcard::CardData& card);

protected:
    void run() override;

private:
    // The card channel of one read: every command goes through PC/SC, and a stop ends the read.
    class Channel : public idcard::Channel {
    public:
        Channel(pcsc::Card& card, const std::atomic<bool>& stopping) : card_(card), stopping_(stopping) {}
        QByteArray transmit(const QByteArray& command) override {
            if (stopping_) throw idcard::CardError(idcard::CardError::Kind::Stopped, QStringLiteral("stopped"));
            QByteArray answer;
            const pcsc::Outcome o = card_.transmit(command, answer);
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
                QThread::msleep(100);
            }
            return false;
        }

    private:
        pcsc::Card& card_;
        const std::atomic<bool>& stopping_;
    };

    void say(const QString& text) {
        if (text == said_) return;
        said_ = text;
        emit status(text);
    }
    // Waits, unless a stop comes first.
    void pause(int ms) {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
    }
    void readCard(const QString& reader);

    pcsc::Context context_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    QString said_;
    bool readFailed_ = false;
};

void ThaiIdCardReader::Watcher::run() {
    said_.clear();
    readFailed_ = false;
    QHash<QString, std::uint32_t> known; // reader name -> state last seen
    while (!stopping_) {
        if (!context_.isEstablished()) {
            if (!context_.establish().ok()) {
                say(noService);
                pause(1000);
                continue;
            }
            known.clear();
        }
        QStringList readers;
        const pcsc::Outcome listed = context_.listReaders(readers);
        if (listed.result == pcsc::Result::NoService) {
            context_.release();
            continue;
        }
        if (!listed.ok() && listed.result != pcsc::Result::NoReaders) {
            say(failed + listed.text());
            pause(1000);
            continue;
        }
        if (readers.isEmpty()) say(noReader);

        QList<pcsc::ReaderState> states;
        for (const QString& r : readers)
            states.append({r, known.value(r, 0), 0, {}});
        const pcsc::Outcome waited = context_.waitForChange(states, true, waitMs);
        if (stopping_) break;
        if (waited.result == pcsc::Result::NoService) {
            context_.release();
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
            const bool wasPresent = known.contains(s.name) &&
                                    pcsc::ReaderState{s.name, 0, known.value(s.name), {}}.present();
            next.insert(s.name, stateNow);
            anyPresent = anyPresent || s.present();
            if (s.present() && !wasPresent) readCard(s.name);
        }
        known = next;
        // A failed read keeps its status until the next card, so the user sees why.
        if (!anyPresent && !readers.isEmpty() && !readFailed_) say(insertCard);
    }
    context_.release();
}

void ThaiIdCardReader::Watcher::readCard(const QString& reader) {
    say(reading);
    readFailed_ = true; // until the whole card is read
    pcsc::Card card;
    pcsc::Outcome connected;
    for (int i = 0; i < connectTries && !stopping_; ++i) {
        connected = context_.connect(reader, card);
        if (connected.ok() || connected.result == pcsc::Result::NoService) break;
        pause(connectPauseMs);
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
    Channel channel(card, stopping_);
    try {
        idcard::CardData data = idcard::readText(channel, atr);
        emit text(data);
        say(readingPhoto);
        data.Photo = idcard::readPhoto(channel, atr);
        emit photo(data);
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

ThaiIdCardReader::ThaiIdCardReader(QObject* parent) : QObject(parent), watcher_(std::make_unique<Watcher>()) {
    // Queued: the watcher's signals come from its own thread, the owner hears them on its thread.
    connect(watcher_.get(), &Watcher::status, this,
            [this](const QString& text) {
                status_ = text;
                emit statusChange(text);
            },
            Qt::QueuedConnection);
    connect(watcher_.get(), &Watcher::text, this, &ThaiIdCardReader::readTextFinish, Qt::QueuedConnection);
    connect(watcher_.get(), &Watcher::photo, this, &ThaiIdCardReader::readFinish, Qt::QueuedConnection);
}

ThaiIdCardReader::~ThaiIdCardReader() {
    close();
}

void ThaiIdCardReader::open() {
    if (!watcher_->isRunning()) watcher_->start();
}

void ThaiIdCardReader::close() {
    if (watcher_->isRunning()) watcher_->stop();
}

bool ThaiIdCardReader::isOpen() const {
    return watcher_->isRunning();
}

} // namespace pexa

#include "thai_id_card_reader.moc"
