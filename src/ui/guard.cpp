#include "ui/guard.h"

#include "data/sql.h"
#include "ui/message.h"

#include <QApplication>
#include <QMessageBox>

namespace pexa {

namespace {
struct Explanation {
    QStringList codes;
    QString text;
    // The database's own text is added below for staff who report the problem; some are only noise.
    bool withOwnText = true;
};

// A lost or unmade connection, and a write whose commit was lost with the line when the server could
// not be asked again in time.
const QStringList lostOrUnknown = lostConnectionCodes() + QStringList{sql::outcomeUnknownCode};

// The hospital's database is only read: losing it cannot leave a record half saved.
const Explanation hospitalLost = {
    lostOrUnknown, QStringLiteral("การเชื่อมต่อกับฐานข้อมูลของโรงพยาบาลขาดหายหรือเชื่อมต่อไม่ได้ กรุณาตรวจสอบเครือข่าย แล้วลองใหม่ "
                                  "(ฐานข้อมูลของโรงพยาบาลใช้อ่านข้อมูลอย่างเดียว ไม่มีข้อมูลใดถูกบันทึกที่โรงพยาบาล)")};

const QList<Explanation>& explanations() {
    static const QList<Explanation> list = {
        {{QStringLiteral("1366"), QStringLiteral("1267"), QStringLiteral("1271"), QStringLiteral("1270")},
         QStringLiteral("ข้อความมีตัวอักษรที่ฐานข้อมูลของ รพ.สต. เก็บไม่ได้ (เช่น emoji หรือสัญลักษณ์พิเศษ) "
                        "กรุณาลบตัวอักษรนั้นแล้วลองใหม่ ยังไม่ได้บันทึกข้อมูล")},
        {{QStringLiteral("1406")},
         QStringLiteral("ข้อความยาวเกินกว่าที่ช่องนี้ในฐานข้อมูลเก็บได้ กรุณาแก้ไขให้สั้นลงแล้วลองใหม่ ยังไม่ได้บันทึกข้อมูล")},
        {{QStringLiteral("1062"), QStringLiteral("1586")},
         QStringLiteral("มีข้อมูลนี้อยู่แล้วในฐานข้อมูล (ข้อมูลซ้ำ) จึงบันทึกซ้ำไม่ได้")},
        // The line dropped, and once it was back the write was found not stored: nothing to check.
        {{sql::notStoredCode},
         QStringLiteral("การเชื่อมต่อกับฐานข้อมูลขาดหายระหว่างบันทึก รายการนี้ยังไม่ได้บันทึก "
                        "กรุณาตรวจสอบเครือข่ายหรือเครื่อง Server แล้วลองใหม่")},
        {lostOrUnknown, QStringLiteral("การเชื่อมต่อกับฐานข้อมูลขาดหายหรือเชื่อมต่อไม่ได้ กรุณาตรวจสอบเครือข่ายหรือเครื่อง Server "
                                       "แล้วลองใหม่ (รายการที่กำลังบันทึกอาจยังไม่ถูกบันทึก กรุณาตรวจสอบก่อนบันทึกซ้ำ)")},
        {{QStringLiteral("1044"), QStringLiteral("1045"), QStringLiteral("1142"), QStringLiteral("1143"),
          QStringLiteral("1227"), QStringLiteral("1370")},
         QStringLiteral("ไม่มีสิทธิ์เข้าถึงฐานข้อมูล กรุณาตรวจสอบชื่อผู้ใช้และรหัสผ่านที่หน้า Connect Server "
                        "หรือแจ้งผู้ดูแลระบบ")},
        // The server's own words ask to restart the transaction, which is not the user's to do.
        {lockConflictCodes(),
         QStringLiteral("มีผู้ใช้เครื่องอื่นกำลังบันทึกข้อมูลเดียวกันอยู่ จึงบันทึกรายการนี้ไม่ได้ในขณะนี้ "
                        "กรุณารอสักครู่แล้วลองใหม่ ยังไม่ได้บันทึกข้อมูล"),
         false},
    };
    return list;
}
} // namespace

QString errorBoxText(const std::exception& e) {
    const auto* db = dynamic_cast<const DbError*>(&e);
    QString own = QString::fromUtf8(e.what());
    // Some failures of the driver carry no text at all: the user is still told that the action stopped.
    if (own.trimmed().isEmpty())
        own =
            QStringLiteral("เกิดข้อผิดพลาดที่ไม่มีรายละเอียด%1 รายการที่กำลังบันทึกอาจยังไม่ถูกบันทึก "
                           "กรุณาตรวจสอบก่อนบันทึกซ้ำ")
                .arg(db && !db->nativeCode().isEmpty() ? QStringLiteral(" (รหัส %1)").arg(db->nativeCode()) : QString());
    if (!db) return own;
    const auto explain = [&](const Explanation& x) { return x.withOwnText ? x.text + u'\n' + own : x.text; };
    if (db->connection() == conn::hospital && hospitalLost.codes.contains(db->nativeCode()))
        return explain(hospitalLost);
    for (const Explanation& x : explanations())
        if (x.codes.contains(db->nativeCode())) return explain(x);
    return own;
}

void showErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pexa"), text, QMessageBox::Ok,
                    QApplication::activeModalWidget());
    box.setObjectName(QStringLiteral("pexaErrorBox"));
    // Readable whatever screen opens it: a screen's white-text style must not reach the box.
    giveReadableLook(&box);
    box.exec();
}

void runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showErrorBox(errorBoxText(e));
    } catch (...) {
        showErrorBox(QStringLiteral("Unknown error"));
    }
}

} // namespace pexa
