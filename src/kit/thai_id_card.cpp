/*
 * Reads a Thai ID card over a Channel: it selects the applet, reads fields at fixed offsets and
 * decodes them into names, dates and address lines. exchange() sees each command through the
 * card's follow-up rounds, and readField() turns a bad status into a CardError. readPhoto()
 * selects nothing itself, so the applet must already be selected, as readText() does. Transport
 * and status failures throw, while the parsers answer odd text with empty values.
 */
#include "kit/thai_id_card.h"

#include "kit/thai_codepage.h"

namespace pexa::idcard {

namespace {
const QByteArray selectApplet = QByteArray::fromHex("00A4040008A000000054480001");

// The length travels as one byte of the command, so a single read asks for 255 bytes at most.
// Photo blocks are read through this type too.
struct Field {
    int offset;
    quint8 length;
};
// The first fields lie end to end: 0x0004 + 0x0D = 0x0011, where the Thai name starts, and 0x0011
// + 0x64 = 0x0075, the English one.
constexpr Field citizenId{0x0004, 0x0D};
constexpr Field thaiName{0x0011, 0x64};
constexpr Field englishName{0x0075, 0x64};
constexpr Field birthDate{0x00D9, 0x08};
constexpr Field gender{0x00E1, 0x01};
constexpr Field issuer{0x00F6, 0x64};
constexpr Field issueDate{0x0167, 0x08};
constexpr Field expiryDate{0x016F, 0x08};
constexpr Field address{0x1579, 0x64};

const char* const thaiMonths[] = {"มกราคม",  "กุมภาพันธ์", "มีนาคม",    "เมษายน",  "พฤษภาคม", "มิถุนายน",
                                  "กรกฎาคม", "สิงหาคม",   "กันยายน", "ตุลาคม", "พฤศจิกายน", "ธันวาคม"};

QString statusText(quint16 status) {
    return QStringLiteral("%1").arg(status, 4, 16, QLatin1Char('0')).toUpper();
}

QByteArray readField(Channel& channel, Field f, quint8 p2) {
    const Answer a = exchange(channel, readCommand(f.offset, f.length), p2);
    if (!a.ok())
        throw CardError(CardError::Kind::Failed,
                        QStringLiteral("the card refused a read (status %1)").arg(statusText(a.status)));
    return a.data;
}
} // namespace

// Expects "prefix#first#middle#last". value() gives an empty text for a part that is not there, so
// a text without '#' ends up wholly in the prefix.
Name Name::parse(const QString& text) {
    const QStringList parts = text.split(u'#');
    Name n;
    n.prefix = parts.value(0).trimmed();
    n.first = parts.value(1).trimmed();
    n.middle = parts.value(2).trimmed();
    n.last = parts.value(3).trimmed();
    return n;
}

QString Name::full() const {
    QStringList parts;
    for (const QString& p : {prefix, first, middle, last})
        if (!p.isEmpty()) parts << p;
    return parts.join(u' ');
}

CardDate CardDate::parse(const QString& text) {
    CardDate d;
    const QString t = text.trimmed();
    // Tested before the numbers, since month 99 would be turned down below.
    if (t == QLatin1String("99999999")) {
        d.lifetime = true;
        return d;
    }
    if (t.size() != 8) return d;
    bool y = false, m = false, dd = false;
    const int year = t.left(4).toInt(&y), month = t.mid(4, 2).toInt(&m), day = t.mid(6, 2).toInt(&dd);
    // Zero is let through for month and day as "not known": "25300000" is the year 2530 alone,
    // "25300500" its fifth month. A day such as 31 February also passes, and date() then gives an
    // invalid QDate.
    if (!y || !m || !dd || year <= 0 || month < 0 || month > 12 || day < 0 || day > 31) return d;
    d.beYear = year;
    d.month = month;
    d.day = month == 0 ? 0 : day;
    return d;
}

// Thai years run 543 ahead, so 2530 becomes 1987. A date with an unknown part has no QDate; text()
// can still show what is known.
QDate CardDate::date() const {
    if (lifetime || beYear == 0 || month == 0 || day == 0) return {};
    return QDate(beYear - 543, month, day);
}

QString CardDate::text() const {
    if (lifetime) return QStringLiteral("ตลอดชีพ");
    if (beYear == 0) return {};
    if (month == 0) return QString::number(beYear);
    // A month of 0 has returned above and parse() allows no more than 12, so the index stays
    // within the table.
    const QString monthYear = QString::fromUtf8(thaiMonths[month - 1]) + u' ' + QString::number(beYear);
    return day == 0 ? monthYear : QString::number(day) + u' ' + monthYear;
}

QStringList CardData::TextForDisplay() const {
    QStringList lines;
    lines << QStringLiteral("เลขประจำตัวประชาชน: ") + Person_CID;
    // A number that fails the check is still shown, with a warning line after it; an empty one
    // gets no warning.
    if (!Person_CID.isEmpty() && !isValidCitizenId(Person_CID))
        lines << QStringLiteral("(เลขประจำตัวประชาชนไม่ถูกต้องตามหลักตรวจสอบ)");
    lines << QStringLiteral("ชื่อ-สกุล: ") + thaiName.full();
    lines << QStringLiteral("Name: ") + englishName.full();
    lines << QStringLiteral("วันเกิด: ") + birthDate.text();
    const QString sex = gender == QLatin1String("1")   ? QStringLiteral("ชาย")
                        : gender == QLatin1String("2") ? QStringLiteral("หญิง")
                                                       : gender;
    lines << QStringLiteral("เพศ: ") + sex;
    lines << QStringLiteral("ที่อยู่: ") + address.join(u' ');
    lines << QStringLiteral("ผู้ออกบัตร: ") + issuer;
    lines << QStringLiteral("วันออกบัตร: ") + issueDate.text();
    lines << QStringLiteral("วันบัตรหมดอายุ: ") + expiryDate.text();
    return lines;
}

bool isValidCitizenId(const QString& id) {
    if (id.size() != 13) return false;
    int sum = 0;
    // isDigit() also accepts digits of other scripts, Thai ones among them; the comparison with
    // '9' keeps only ASCII.
    for (int i = 0; i < 13; ++i)
        if (!id.at(i).isDigit() || id.at(i).unicode() > '9') return false;
    // The weights run from 13 down to 2. For 1234567890121 the sum is 352, 352 % 11 is 0, and (11
    // - 0) % 10 gives 1, the last digit. The outer % 10 brings results of 10 and 11 down to one
    // digit.
    for (int i = 0; i < 12; ++i)
        sum += id.at(i).digitValue() * (13 - i);
    return (11 - sum % 11) % 10 == id.at(12).digitValue();
}

// Fields come padded to their full length, so trailing spaces and NULs are cut before decoding;
// NULs inside the text are dropped afterwards.
QString decodeText(const QByteArray& bytes) {
    qsizetype end = bytes.size();
    while (end > 0 && (bytes.at(end - 1) == ' ' || bytes.at(end - 1) == '\0'))
        --end;
    QString text = fromWindows874(QByteArrayView(bytes).first(end));
    text.remove(QChar(0));
    return text.trimmed();
}

QByteArray extractJpeg(const QByteArray& area) {
    const qsizetype start = area.indexOf(QByteArray("\xFF\xD8", 2));
    if (start < 0) return {};
    // The last end marker is taken because an embedded thumbnail may carry its own. Without one
    // after the start, everything from the start on is kept.
    const qsizetype end = area.lastIndexOf(QByteArray("\xFF\xD9", 2));
    if (end < start) return area.mid(start);
    return area.mid(start, end + 2 - start);
}

CardError::CardError(Kind kind, const QString& message) : std::runtime_error(message.toStdString()), kind_(kind) {}

// The command is taken by value because it is rewritten between rounds. A status that asks for no
// further round is returned, errors included, so callers must check ok().
Answer exchange(Channel& channel, QByteArray command, quint8 getResponseP2) {
    Answer answer;
    QByteArray reply = channel.transmit(command);
    // A card keeps asking only a few times; more means it is not following the protocol.
    for (int round = 0; round < 64; ++round) {
        if (reply.size() < 2)
            throw CardError(CardError::Kind::Failed, QStringLiteral("the card gave an answer without a status"));
        const quint8 sw1 = quint8(reply.at(reply.size() - 2)), sw2 = quint8(reply.at(reply.size() - 1));
        // 6Cxx means a wrong length, with the right one in the second byte: after 6C0D the same
        // command goes out again ending in 0D.
        if (sw1 == 0x6C && command.size() >= 5) {
            command[command.size() - 1] = char(sw2);
            reply = channel.transmit(command);
            continue;
        }
        // 61xx means xx more bytes are waiting. This part is kept, and after 6164 the next command
        // asks for 0x64 = 100 bytes.
        if (sw1 == 0x61) {
            answer.data += reply.left(reply.size() - 2);
            // The rest comes with GET RESPONSE; a 6Cxx to it repeats the GET RESPONSE with its length.
            command = QByteArray::fromHex("00C00000");
            command[3] = char(getResponseP2);
            command.append(char(sw2));
            reply = channel.transmit(command);
            continue;
        }
        answer.data += reply.left(reply.size() - 2);
        answer.status = quint16(sw1 << 8 | sw2);
        return answer;
    }
    throw CardError(CardError::Kind::Failed, QStringLiteral("the card kept asking for more exchanges"));
}

quint8 getResponseP2For(const QByteArray& atr) {
    return atr.startsWith(QByteArray("\x3B\x67", 2)) ? 0x01 : 0x00;
}

// The offset goes in high byte first (0x1579 as 15 79) and must fit in 16 bits. The length has to
// stay the last byte, the one exchange() replaces after a 6Cxx.
QByteArray readCommand(int offset, quint8 length) {
    QByteArray c = QByteArray::fromHex("80B00000020000");
    c[2] = char((offset >> 8) & 0xFF);
    c[3] = char(offset & 0xFF);
    c[6] = char(length);
    return c;
}

CardData readText(Channel& channel, const QByteArray& atr) {
    const quint8 p2 = getResponseP2For(atr);
    // Selection comes first, as the reads address the selected applet. A refusal here is reported
    // as a different kind of card, a refusal later as a failed read.
    const Answer selected = exchange(channel, selectApplet, p2);
    if (!selected.ok())
        throw CardError(CardError::Kind::NotThaiIdCard,
                        QStringLiteral("the card has no Thai ID applet (status %1)").arg(statusText(selected.status)));
    CardData d;
    d.Person_CID = decodeText(readField(channel, citizenId, p2));
    d.thaiName = Name::parse(decodeText(readField(channel, thaiName, p2)));
    d.englishName = Name::parse(decodeText(readField(channel, englishName, p2)));
    d.birthDate = CardDate::parse(decodeText(readField(channel, birthDate, p2)));
    d.gender = decodeText(readField(channel, gender, p2));
    d.issuer = decodeText(readField(channel, issuer, p2));
    d.issueDate = CardDate::parse(decodeText(readField(channel, issueDate, p2)));
    d.expiryDate = CardDate::parse(decodeText(readField(channel, expiryDate, p2)));
    for (const QString& part : decodeText(readField(channel, address, p2)).split(u'#'))
        if (!part.trimmed().isEmpty()) d.address << part.trimmed();
    return d;
}

QByteArray readPhoto(Channel& channel, const QByteArray& atr) {
    const quint8 p2 = getResponseP2For(atr);
    QByteArray area;
    // Blocks are joined in card order, each starting where the one before ended. A single refused
    // block throws, so no partial photo is returned.
    for (int i = 0; i < photoBlocks; ++i)
        area += readField(channel, {photoOffset + i * photoBlockSize, quint8(photoBlockSize)}, p2);
    return extractJpeg(area);
}

} // namespace pexa::idcard
