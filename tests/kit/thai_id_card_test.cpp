/*
 * Runs the card-reading code without hardware, against a byte image that answers commands as a
 * card would. A test picks an answer style and an ATR, fill() lays raw fields into the image, and
 * readText and readPhoto fetch them back through transmit(). Where the exact exchange matters, a
 * scripted channel replaces the image and hands out prepared answers in order. The remaining tests
 * call the check digit, name, date and JPEG helpers directly.
 */
#include "kit/thai_codepage.h"
#include "kit/thai_id_card.h"

#include <QList>
#include <functional>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::idcard;

namespace {

// A card in memory that answers as the card kinds in the field do: reads answered at once, or every
// answer held back behind 61xx for GET RESPONSE (with the P2 the ATR calls for).
class MemoryCard : public Channel {
public:
    enum class Style { Direct, GetResponse };
    // The image starts as blanks, so a field that was not filled reads as padding. Its 0x1600
    // bytes reach past the last photo block, which starts at 0x1468 and ends at 0x1566.
    MemoryCard(Style style, QByteArray atr) : style_(style), atr_(std::move(atr)), mem_(0x1600, ' ') {}

    // Replaces as many bytes as it writes, so the offsets of later fields do not move.
    void put(int offset, const QByteArray& bytes) { mem_.replace(offset, bytes.size(), bytes); }
    QList<QByteArray> sent;
    bool hasApplet = true;

    QByteArray transmit(const QByteArray& c) override {
        sent << c;
        const quint8 ins = quint8(c.at(1));
        // The applet's ID follows the five header bytes and must match to the end. Success is
        // answered with 610A in both styles, so the ten bytes put into pending_ have to agree with
        // that 0A.
        if (ins == 0xA4) {
            if (!hasApplet || c.mid(5) != QByteArray::fromHex("A000000054480001")) return QByteArray::fromHex("6A82");
            pending_ = QByteArray(10, '\x01');
            return QByteArray::fromHex("610A");
        }
        if (ins == 0xC0) {
            // The P2 depends on the ATR the card was built with: 1 after 3B 67, otherwise 0. Code
            // that ignores the ATR therefore fails on one of the two cards.
            const quint8 wantP2 = atr_.startsWith("\x3B\x67") ? 1 : 0;
            if (quint8(c.at(3)) != wantP2) return QByteArray::fromHex("6A86");
            // A wrong length is answered with 6C and the right one. pending_ is kept, so the
            // repeated command can still fetch it.
            if (quint8(c.at(4)) != pending_.size()) return QByteArray::fromHex("6C") + char(pending_.size());
            return std::exchange(pending_, {}) + QByteArray::fromHex("9000");
        }
        if (ins == 0xB0) {
            // P1 and P2 form the offset, high byte first: in 80 b0 01 7b 02 00 ff it is 0x017B, or
            // 379. The length is the second data byte, at index 6, here 255.
            const int offset = quint8(c.at(2)) << 8 | quint8(c.at(3));
            const QByteArray data = mem_.mid(offset, quint8(c.at(6)));
            if (style_ == Style::Direct) return data + QByteArray::fromHex("9000");
            // The data waits here for a GET RESPONSE, and the status carries its length: 13 bytes
            // give 610D.
            pending_ = data;
            return QByteArray::fromHex("61") + char(data.size());
        }
        return QByteArray::fromHex("6D00");
    }

private:
    Style style_;
    QByteArray atr_;
    QByteArray mem_;
    QByteArray pending_;
};

// Gives exactly size bytes from 6 upwards: four for the start, two for the end marker, filler
// between. For 300 the filler is 294 bytes.
QByteArray jpeg(int size) {
    QByteArray j("\xFF\xD8\xFF\xE0", 4);
    for (int i = 0; j.size() < size - 2; ++i)
        j += char(i * 7 % 251); // never FF D9 inside
    return j + QByteArray("\xFF\xD9", 2);
}

// Name and address parts are separated by #, and a doubled one marks an empty part, here the
// missing middle name. Call it before reading, or the fields come back blank.
void fill(MemoryCard& card, const QByteArray& photo) {
    card.put(0x0004, "3990107919016");
    card.put(0x0011, toWindows874(u"นาง#วิไล##กลางทดลอง"));
    card.put(0x0075, "Mrs.#Wilai##Klangthodlong");
    card.put(0x00D9, "25211007");
    card.put(0x00E1, "2");
    card.put(0x00F6, toWindows874(u"ที่ว่าการอำเภอเมืองตัวอย่าง"));
    card.put(0x0167, "25650315");
    card.put(0x016F, "99999999");
    card.put(0x1579, toWindows874(u"4#หมู่ที่ 2###ตำบลบ้านทดสอบ#อำเภอเมือง#จังหวัดตัวอย่าง"));
    // The zeros on both sides make sure readPhoto has to cut the JPEG out of its area.
    card.put(photoOffset, QByteArray(3, '\0') + photo + QByteArray(20, '\0'));
}

TEST(ThaiIdCard, CitizenIdCheckDigit) {
    // Weights 13 down to 2 go over the first twelve digits. For 110170020736 the sum is 159, 159
    // mod 11 is 5, and 11 - 5 gives the check digit 6, so an ending in 7 is refused.
    const struct {
        const char* id;
        bool valid;
    } cases[] = {{"3990107919016", true}, {"1101700207366", true}, {"1101700207367", false},
                 {"399010791901", false}, {"39901079190166", false}, {"39901079190a6", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isValidCitizenId(QString::fromLatin1(c.id)), c.valid) << c.id;
}

TEST(ThaiIdCard, DecodesPaddedTisTextNamesAndBuddhistEraDates) {
    // The blanks stand for a fixed-width field. They must be gone after decodeText, or the last
    // name would carry them.
    QByteArray padded = toWindows874(u"นาย#สมชาย#กลาง#ใจดี") + QByteArray(30, ' ');
    const Name n = Name::parse(decodeText(padded));
    EXPECT_EQ(n.prefix, "นาย");
    EXPECT_EQ(n.last, "ใจดี");
    EXPECT_EQ(n.full(), "นาย สมชาย กลาง ใจดี");
    EXPECT_EQ(Name::parse("Mr.#Somchai##Jaidee").full(), "Mr. Somchai Jaidee");
    EXPECT_EQ(decodeText(QByteArray("Mr.\0\0\0", 6)), "Mr.");

    // Years are Buddhist Era, 543 ahead: 2521 is 1978, and 2543 is 2000, a leap year, so 29
    // February holds. A partly known date has no QDate but still prints the parts it has.
    const struct {
        const char* raw;
        QDate date;
        const char* text;
    } dates[] = {
        {"25211007", QDate(1978, 10, 7), "7 ตุลาคม 2521"},
        {"25430229", QDate(2000, 2, 29), "29 กุมภาพันธ์ 2543"},
        {"25210700", QDate(), "กรกฎาคม 2521"}, // day unknown
        {"25210000", QDate(), "2521"},          // month and day unknown
        {"99999999", QDate(), "ตลอดชีพ"},
        {"        ", QDate(), ""},
        {"2521100", QDate(), ""},
    };
    for (const auto& d : dates) {
        const CardDate parsed = CardDate::parse(QString::fromLatin1(d.raw));
        EXPECT_EQ(parsed.date(), d.date) << d.raw;
        EXPECT_EQ(parsed.text(), QString::fromUtf8(d.text)) << d.raw;
    }
}

TEST(ThaiIdCard, FollowsGetResponseAndWrongLengthAnswers) {
    struct Scripted : Channel {
        QList<QByteArray> answers, sent;
        QByteArray transmit(const QByteArray& c) override {
            sent << c.toHex(' ');
            // Each command uses up one answer, and takeFirst needs a list that is not empty, so a
            // script must hold an answer for every command expected.
            return answers.takeFirst();
        }
    };
    {
        SCOPED_TRACE("61xx then a 6Cxx to the GET RESPONSE, with the P2 of a 3B 67 card");
        Scripted s;
        // 6105 leads to a GET RESPONSE for 5 bytes, 6C03 to the same command for 3, and then 41 42
        // 43 arrives with 9000 as ABC.
        s.answers = {QByteArray::fromHex("6105"), QByteArray::fromHex("6C03"), QByteArray::fromHex("4142439000")};
        const Answer a = exchange(s, readCommand(0x0004, 0x0D), getResponseP2For(QByteArray::fromHex("3B67000073")));
        EXPECT_TRUE(a.ok());
        EXPECT_EQ(a.data, "ABC");
        EXPECT_EQ(s.sent, (QList<QByteArray>{"80 b0 00 04 02 00 0d", "00 c0 00 01 05", "00 c0 00 01 03"}));
    }
    {
        SCOPED_TRACE("6Cxx resends the command with that length");
        Scripted s;
        // Ten bytes are asked for and the card offers eight, so the last byte of the command
        // changes from 0a to 08 and the rest stays.
        s.answers = {QByteArray::fromHex("6C08"), QByteArray::fromHex("32353231313030379000")};
        const Answer a = exchange(s, readCommand(0x00D9, 0x0A), getResponseP2For(QByteArray::fromHex("3B68")));
        EXPECT_EQ(a.data, "25211007");
        EXPECT_EQ(s.sent.last(), "80 b0 00 d9 02 00 08");
    }
    {
        SCOPED_TRACE("an error status ends the exchange");
        Scripted s;
        s.answers = {QByteArray::fromHex("6A82")};
        EXPECT_EQ(exchange(s, readCommand(0, 1)).status, 0x6A82);
    }
    {
        SCOPED_TRACE("a card that never stops asking");
        Scripted s;
        // The exchange has to give up by throwing before these hundred answers run out.
        for (int i = 0; i < 100; ++i)
            s.answers << QByteArray::fromHex("6101");
        EXPECT_THROW(exchange(s, readCommand(0, 1)), CardError);
    }
}

TEST(ThaiIdCard, ReadsTheWholeCardFromEitherKindOfCard) {
    const QByteArray photo = jpeg(4000); // spans sixteen of the twenty blocks
    for (auto [style, atr] : {std::pair{MemoryCard::Style::Direct, QByteArray::fromHex("3B68000000")},
                              std::pair{MemoryCard::Style::GetResponse, QByteArray::fromHex("3B67000073")}}) {
        SCOPED_TRACE(atr.toHex().constData());
        MemoryCard card(style, atr);
        fill(card, photo);
        const CardData d = readText(card, atr);
        EXPECT_EQ(d.Person_CID, "3990107919016");
        EXPECT_EQ(d.thaiName.full(), "นาง วิไล กลางทดลอง");
        EXPECT_EQ(d.englishName.first, "Wilai");
        EXPECT_EQ(d.birthDate.date(), QDate(1978, 10, 7));
        EXPECT_TRUE(d.expiryDate.lifetime);
        EXPECT_EQ(d.address, (QStringList{"4", "หมู่ที่ 2", "ตำบลบ้านทดสอบ", "อำเภอเมือง", "จังหวัดตัวอย่าง"}));
        const QStringList lines = d.TextForDisplay();
        for (const char* expected :
             {"เลขประจำตัวประชาชน: 3990107919016", "ชื่อ-สกุล: นาง วิไล กลางทดลอง", "Name: Mrs. Wilai Klangthodlong",
              "วันเกิด: 7 ตุลาคม 2521", "เพศ: หญิง", "ที่อยู่: 4 หมู่ที่ 2 ตำบลบ้านทดสอบ อำเภอเมือง จังหวัดตัวอย่าง",
              "ผู้ออกบัตร: ที่ว่าการอำเภอเมืองตัวอย่าง", "วันออกบัตร: 15 มีนาคม 2565", "วันบัตรหมดอายุ: ตลอดชีพ"})
            EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected << "\n" << lines.join('\n').toStdString();

        // Drops the commands readText sent, so that the count below covers the photo alone.
        card.sent.clear();
        EXPECT_EQ(readPhoto(card, atr), photo);
        QList<QByteArray> reads;
        for (const QByteArray& c : card.sent)
            if (quint8(c.at(1)) == 0xB0) reads << c.toHex(' ');
        // The whole area is read in blocks of 255 bytes, even where the picture ends earlier. The
        // twentieth starts at 379 + 19 * 255 = 5224, which is 0x1468.
        ASSERT_EQ(reads.size(), 20);
        EXPECT_EQ(reads.first(), "80 b0 01 7b 02 00 ff");
        EXPECT_EQ(reads.last(), "80 b0 14 68 02 00 ff");
    }
}

TEST(ThaiIdCard, ACardWithoutTheAppletIsNamedSo) {
    MemoryCard card(MemoryCard::Style::Direct, QByteArray::fromHex("3B68"));
    card.hasApplet = false;
    // Caught by hand because the kind of the error matters, not just that one is thrown.
    try {
        readText(card, QByteArray::fromHex("3B68"));
        FAIL() << "read a card without the applet";
    } catch (const CardError& e) {
        EXPECT_EQ(e.kind(), CardError::Kind::NotThaiIdCard);
    }
    // A citizen ID failing its check digit is flagged in the display.
    CardData d;
    // The ID used elsewhere ends in 6; its weighted sum is 401, 401 mod 11 is 5, and 11 - 5 = 6,
    // so 7 is wrong.
    d.Person_CID = "3990107919017";
    EXPECT_TRUE(d.TextForDisplay().join('\n').contains("ไม่ถูกต้อง"));
}

TEST(ThaiIdCard, FindsTheJpegInThePhotoArea) {
    const QByteArray j = jpeg(300);
    EXPECT_EQ(extractJpeg(QByteArray(5, '\0') + j + QByteArray(100, '\0')), j);
    EXPECT_EQ(extractJpeg(QByteArray(5, ' ') + j.left(200)), j.left(200)); // cut short: kept as it is
    EXPECT_TRUE(extractJpeg(QByteArray(400, '\0')).isEmpty());
}

} // namespace
