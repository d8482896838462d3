#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>

// The few PC/SC calls the ID-card reader needs, the same on every platform: pcsc-lite on POSIX and
// winscard on Windows. Nothing else of the program calls PC/SC.
namespace pexa::pcsc {

// The outcomes the card reader tells apart; everything else is Failed with the code's text.
enum class Result { Ok, NoService, NoReaders, Timeout, Cancelled, CardRemoved, NoCard, Unresponsive, Busy, Failed };

struct Outcome {
    Result result = Result::Ok;
    long code = 0;
    bool ok() const { return result == Result::Ok; }
    QString text() const; // the code as PC/SC names it, for status texts
};

// One reader as a wait for changes saw it.
struct ReaderState {
    QString name;
    std::uint32_t known = 0; // the state the caller last saw (0: none yet)
    std::uint32_t now = 0;   // the state the wait found
    QByteArray atr;
    bool present() const;
    // No card in the reader at all.
    bool empty() const;
    bool changed() const;
};

class Card;

// A PC/SC context. cancel() may be called from another thread to end a wait at once.
class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Outcome establish();
    void release();
    bool isEstablished() const;
    Outcome listReaders(QStringList& readers);
    // Waits up to timeoutMs for a change of these readers and, when asked, of the list of readers.
    // Each state's `known` goes in and `now` comes out.
    Outcome waitForChange(QList<ReaderState>& states, bool watchReaderList, int timeoutMs);
    void cancel();
    // Connects in shared mode with T=0 or T=1, whichever the card speaks.
    Outcome connect(const QString& reader, Card& card);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// A connection to the card in one reader; disconnected (leaving the card as it is) when it goes.
class Card {
public:
    Card();
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    bool isConnected() const;
    void disconnect();
    Outcome transmit(const QByteArray& command, QByteArray& answer);
    // The card's ATR and whether it is still in the reader.
    Outcome status(QByteArray& atr, bool& present);

private:
    friend class Context;
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

} // namespace pexa::pcsc
