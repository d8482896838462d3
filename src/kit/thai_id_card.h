#pragma once

#include <QByteArray>
#include <QDate>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <stdexcept>

// The Thai national ID card: its commands, its answers and the decoding of its data, apart from the
// way the commands reach the card, so all of it can be checked without a reader.
namespace pexa::idcard {

// A name as the card keeps it: "prefix#first#middle#last".
struct Name {
    QString prefix, first, middle, last;
    static Name parse(const QString& text);
    // The parts that are there, one space between them.
    QString full() const;
};

// A Buddhist-era date as the card keeps it, yyyymmdd. Birth dates may leave the day, or month and
// day, as zeros; "99999999" is the expiry of a card that never expires.
struct CardDate {
    int beYear = 0, month = 0, day = 0;
    bool lifetime = false;
    static CardDate parse(const QString& text);
    bool isEmpty() const { return !lifetime && beYear == 0; }
    // The Gregorian date when the card gives day, month and year; invalid otherwise.
    QDate date() const;
    // "7 ตุลาคม 2521", "ตุลาคม 2521", "2521" or "ตลอดชีพ"; empty when the card gives nothing.
    QString text() const;
};

struct CardData {
    QString Person_CID;
    Name thaiName, englishName;
    CardDate birthDate, issueDate, expiryDate;
    QString gender; // "1" male, "2" female, as the card gives it
    QString issuer;
    QStringList address; // the parts the card gives, empty ones left out
    QByteArray Photo;    // the holder's photo, a JPEG; empty until it is read

    // The card's data as lines ready for display.
    QStringList TextForDisplay() const;
};

// Whether a citizen ID is 13 digits whose last is the check digit of the first twelve:
// (11 - (sum of d[i] * (14 - i), i = 1..12) mod 11) mod 10.
bool isValidCitizenId(const QString& id);

// Card text: TIS-620 padded with spaces (or zeros); the padding goes.
QString decodeText(const QByteArray& bytes);
// The JPEG inside the photo area: from its start marker FF D8 to its last end marker FF D9. Empty
// when there is no start marker; the whole rest when the end is missing.
QByteArray extractJpeg(const QByteArray& area);

// Why a card could not be read.
class CardError : public std::runtime_error {
public:
    enum class Kind { Removed, NotThaiIdCard, Failed, Stopped };
    CardError(Kind kind, const QString& message);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// What carries a command to the card: it returns the whole answer, data and the two status bytes,
// or throws CardError.
class Channel {
public:
    virtual ~Channel() = default;
    virtual QByteArray transmit(const QByteArray& command) = 0;
};

// The answer to one command after the card's requests were followed: 61xx fetches the rest with
// GET RESPONSE (P2 as the card wants it), 6Cxx sends the command again with the length xx.
struct Answer {
    QByteArray data;
    quint16 status = 0;
    bool ok() const { return status == 0x9000; }
};
Answer exchange(Channel& channel, QByteArray command, quint8 getResponseP2 = 0);

// The P2 of GET RESPONSE for a card with this ATR: cards whose ATR starts 3B 67 want 01.
quint8 getResponseP2For(const QByteArray& atr);

// Selects the card's applet and reads its text fields. Throws CardError.
CardData readText(Channel& channel, const QByteArray& atr);
// Reads the photo area (twenty blocks) and gives the JPEG in it. Throws CardError.
QByteArray readPhoto(Channel& channel, const QByteArray& atr);

// The command that reads `length` bytes at `offset` of the selected applet.
QByteArray readCommand(int offset, quint8 length);
inline constexpr int photoOffset = 0x017B;
inline constexpr int photoBlocks = 20;
inline constexpr int photoBlockSize = 0xFF;

} // namespace pexa::idcard

Q_DECLARE_METATYPE(pexa::idcard::CardData)
