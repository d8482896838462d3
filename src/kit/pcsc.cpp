/*
 * Wraps the PC/SC smart-card service for both Windows and pcsc-lite, whose differing function
 * names are evened out by the macros below. A Context has to be established first; it then lists
 * readers, waits for changes in them and connects a Card, which exchanges commands until it is
 * disconnected. Service codes pass through outcome(), which sorts them into a few results and
 * keeps the raw code for text(). Waiting blocks the calling thread, and cancel() is there to end
 * that wait from another one.
 */
#include "kit/pcsc.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winscard.h>
// The narrow-text forms: reader names are ASCII.
#define PEXA_SCARD_LIST_READERS SCardListReadersA
#define PEXA_SCARD_GET_STATUS_CHANGE SCardGetStatusChangeA
#define PEXA_SCARD_CONNECT SCardConnectA
#define PEXA_SCARD_STATUS SCardStatusA
using ReaderStateStruct = SCARD_READERSTATEA;
using ReaderNameChar = CHAR;
#else
#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>
#define PEXA_SCARD_LIST_READERS SCardListReaders
#define PEXA_SCARD_GET_STATUS_CHANGE SCardGetStatusChange
#define PEXA_SCARD_CONNECT SCardConnect
#define PEXA_SCARD_STATUS SCardStatus
using ReaderStateStruct = SCARD_READERSTATE;
using ReaderNameChar = char;
#endif

#include <vector>

namespace pexa::pcsc {

namespace {
// Not a real reader but a name PC/SC reserves: waiting on it reports readers being plugged in or
// taken away.
const char pnpReader[] = "\\\\?PnP?\\Notification";

// Groups codes by what a caller can do about them; a code not listed becomes Failed, with its
// number still in o.code.
Outcome outcome(LONG code) {
    Outcome o;
    o.code = long(code);
    switch (code) {
    case SCARD_S_SUCCESS:
        o.result = Result::Ok;
        break;
    case SCARD_E_NO_SERVICE:
    case SCARD_E_SERVICE_STOPPED:
    case SCARD_E_INVALID_HANDLE: // the context went with a restarted service
        o.result = Result::NoService;
        break;
    case SCARD_E_NO_READERS_AVAILABLE:
    case SCARD_E_UNKNOWN_READER:
    case SCARD_E_READER_UNAVAILABLE:
        o.result = Result::NoReaders;
        break;
    case SCARD_E_TIMEOUT:
        o.result = Result::Timeout;
        break;
    case SCARD_E_CANCELLED:
        o.result = Result::Cancelled;
        break;
    case SCARD_W_REMOVED_CARD:
    case SCARD_W_RESET_CARD:
        o.result = Result::CardRemoved;
        break;
    case SCARD_E_NO_SMARTCARD:
        o.result = Result::NoCard;
        break;
    case SCARD_W_UNRESPONSIVE_CARD:
    case SCARD_W_UNPOWERED_CARD:
        o.result = Result::Unresponsive;
        break;
    case SCARD_E_SHARING_VIOLATION:
        o.result = Result::Busy;
        break;
    default:
        o.result = Result::Failed;
    }
    return o;
}
} // namespace

QString Outcome::text() const {
#ifdef Q_OS_WIN
    // The cast to 32 unsigned bits shows a negative code in its usual form: SCARD_E_TIMEOUT,
    // -2146435062 as a signed number, reads 0x8010000a.
    return QStringLiteral("0x%1").arg(quint32(code), 8, 16, QLatin1Char('0'));
#else
    return QString::fromLatin1(pcsc_stringify_error(LONG(code)));
#endif
}

// A mute card sits in the reader but does not answer, so it counts as not present. For such a card
// both present() and empty() are false.
bool ReaderState::present() const {
    return (now & SCARD_STATE_PRESENT) != 0 && (now & SCARD_STATE_MUTE) == 0;
}

bool ReaderState::empty() const {
    return (now & SCARD_STATE_EMPTY) != 0;
}

bool ReaderState::changed() const {
    return (now & SCARD_STATE_CHANGED) != 0;
}

struct Context::Handle {
    // Read by cancel() from another thread.
    std::atomic<SCARDCONTEXT> context{0};
    // Set after the context is stored, so a thread that sees true also finds the context value in
    // place.
    std::atomic<bool> established{false};
};

Context::Context() : handle_(std::make_unique<Handle>()) {}

Context::~Context() {
    release();
}

Outcome Context::establish() {
    // Goes by the flag alone, without asking the service. After a service restart, release() has
    // to come first or the old context is kept.
    if (isEstablished()) return outcome(SCARD_S_SUCCESS);
    SCARDCONTEXT c = 0;
    const LONG rv = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &c);
    if (rv == SCARD_S_SUCCESS) {
        handle_->context = c;
        handle_->established = true;
    }
    return outcome(rv);
}

void Context::release() {
    // The exchange lets just one caller go on to release, so a second call, or the destructor
    // after an explicit release, does nothing.
    if (!handle_->established.exchange(false)) return;
    SCardReleaseContext(handle_->context);
    handle_->context = 0;
}

bool Context::isEstablished() const {
    return handle_->established;
}

void Context::cancel() {
    // A waitForChange blocked on this context then returns with Cancelled.
    if (handle_->established) SCardCancel(handle_->context);
}

Outcome Context::listReaders(QStringList& readers) {
    readers.clear();
    DWORD size = 0;
    // The first call, without a buffer, asks for the size needed. Having no readers ends here as
    // NoReaders, with the list left empty.
    LONG rv = PEXA_SCARD_LIST_READERS(handle_->context, nullptr, nullptr, &size);
    if (rv != SCARD_S_SUCCESS) return outcome(rv);
    // One zeroed element more than asked for, so the walk below meets an ending zero.
    std::vector<ReaderNameChar> buffer(size + 1, 0);
    rv = PEXA_SCARD_LIST_READERS(handle_->context, nullptr, buffer.data(), &size);
    if (rv != SCARD_S_SUCCESS) return outcome(rv);
    // A list of texts each ended by a zero, the list ended by one more.
    for (const ReaderNameChar* p = buffer.data(); *p; p += qstrlen(p) + 1)
        readers << QString::fromLocal8Bit(p);
    return outcome(SCARD_S_SUCCESS);
}

// Compares each reader's `known` state with the service's and returns at once when they differ,
// otherwise when something changes or the time runs out. A timeout of -1 becomes 0xFFFFFFFF, which
// PC/SC takes as waiting without limit.
Outcome Context::waitForChange(QList<ReaderState>& states, bool watchReaderList, int timeoutMs) {
    std::vector<QByteArray> names;
    std::vector<ReaderStateStruct> raw;
    names.reserve(states.size() + 1);
    for (const ReaderState& s : states)
        names.push_back(s.name.toLocal8Bit());
    if (watchReaderList) names.push_back(QByteArray(pnpReader));
    raw.resize(names.size());
    // The raw entries point into the texts in `names`, so that vector must be complete before this
    // loop and outlive the call.
    for (size_t i = 0; i < names.size(); ++i) {
        raw[i] = {};
        raw[i].szReader = names[i].constData();
        raw[i].dwCurrentState = i < size_t(states.size()) ? DWORD(states[qsizetype(i)].known) : DWORD(0);
    }
    if (watchReaderList) {
        // The number of readers sits in the high word of the notification's state.
        raw.back().dwCurrentState = DWORD(states.size()) << 16;
    }
    const LONG rv = PEXA_SCARD_GET_STATUS_CHANGE(handle_->context, DWORD(timeoutMs), raw.data(), DWORD(raw.size()));
    // A timeout fills in the states too; after other failures they keep their old values. The
    // extra notification entry is not copied back, as the loop stops at states.size().
    if (rv == SCARD_S_SUCCESS || rv == SCARD_E_TIMEOUT)
        for (qsizetype i = 0; i < states.size(); ++i) {
            states[i].now = std::uint32_t(raw[size_t(i)].dwEventState);
            states[i].atr = QByteArray(reinterpret_cast<const char*>(raw[size_t(i)].rgbAtr),
                                       int(qMin<DWORD>(raw[size_t(i)].cbAtr, sizeof raw[size_t(i)].rgbAtr)));
        }
    return outcome(rv);
}

// The card handle and protocol mean something only while `connected` is true.
struct Card::Handle {
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    bool connected = false;
};

Card::Card() : handle_(std::make_unique<Handle>()) {}

Card::~Card() {
    disconnect();
}

bool Card::isConnected() const {
    return handle_->connected;
}

void Card::disconnect() {
    if (!handle_->connected) return;
    // Leaving the card as it is, neither reset nor powered off, spares other programs that share
    // it.
    SCardDisconnect(handle_->card, SCARD_LEAVE_CARD);
    handle_->connected = false;
}

Outcome Context::connect(const QString& reader, Card& card) {
    // The connection below overwrites the handle, so an earlier one has to be closed first.
    card.disconnect();
    const QByteArray name = reader.toLocal8Bit();
    // Shared mode lets other programs use the card as well. Either protocol is accepted, and the
    // one agreed on is stored for transmit().
    const LONG rv = PEXA_SCARD_CONNECT(handle_->context, name.constData(), SCARD_SHARE_SHARED,
                                       SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card.handle_->card,
                                       &card.handle_->protocol);
    card.handle_->connected = rv == SCARD_S_SUCCESS;
    return outcome(rv);
}

Outcome Card::transmit(const QByteArray& command, QByteArray& answer) {
    answer.clear();
    // Without a connection the service is not called, and the answer stays empty.
    if (!handle_->connected) return outcome(SCARD_E_INVALID_HANDLE);
    // The request header must match the protocol agreed on when connecting.
    const SCARD_IO_REQUEST* pci = handle_->protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
    // The largest short answer: 256 data bytes and the two status bytes.
    unsigned char buffer[258];
    // Room on the way in, bytes received on the way out: an answer of two status bytes alone
    // leaves 2 here. The status bytes stay at the end of `answer`, for the caller to judge.
    DWORD length = sizeof buffer;
    const LONG rv = SCardTransmit(handle_->card, pci, reinterpret_cast<const unsigned char*>(command.constData()),
                                  DWORD(command.size()), nullptr, buffer, &length);
    if (rv == SCARD_S_SUCCESS) answer = QByteArray(reinterpret_cast<const char*>(buffer), int(length));
    return outcome(rv);
}

Outcome Card::status(QByteArray& atr, bool& present) {
    atr.clear();
    present = false;
    if (!handle_->connected) return outcome(SCARD_E_INVALID_HANDLE);
    unsigned char buffer[64];
    DWORD atrLength = sizeof buffer;
    DWORD state = 0, protocol = 0, nameLength = 0;
    // The reader's name is not wanted, so a null buffer is passed and just its length comes back.
    const LONG rv = PEXA_SCARD_STATUS(handle_->card, nullptr, &nameLength, &state, &protocol, buffer, &atrLength);
    if (rv == SCARD_S_SUCCESS) {
        atr = QByteArray(reinterpret_cast<const char*>(buffer), int(atrLength));
        present = (state & SCARD_PRESENT) != 0 || (state & SCARD_SPECIFIC) != 0 || (state & SCARD_NEGOTIABLE) != 0;
    }
    return outcome(rv);
}

} // namespace pexa::pcsc
