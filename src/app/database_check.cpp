/*
 * Compares the connected database with what the program needs, and turns the differences into a
 * message, disabled menu tiles or a console report. After login the result is kept in one shared
 * report, which databaseCheck hands out read-only. The functions that show a report or apply it to
 * a menu take it as an argument, so they do not depend on that shared one. The console command
 * builds its own report and leaves the shared one alone.
 */
#include "app/database_check.h"

#include "data/module.h"
#include "data/sql.h"
#include "ui/message.h"

#include <QTextStream>
#include <QToolButton>
#include <QWidget>
#include <exception>

namespace pexa {

namespace {
schema::Report& lastReport() {
    static schema::Report report;
    return report;
}

// Where a tile keeps the tooltip it was designed with while the check's reasons stand in for it.
constexpr const char* designedToolTip = "pexa_designed_tooltip";
} // namespace

const schema::Report& databaseCheck() {
    return lastReport();
}

QStringList reportLines(const schema::Report& report) {
    if (report.ok()) return {QStringLiteral("ฐานข้อมูลนี้มีทุกอย่างที่ Pexa ต้องใช้ ทุกเมนูใช้งานได้")};
    QStringList lines{QStringLiteral("ฐานข้อมูลนี้ต่างจากที่ Pexa ต้องใช้:")};
    for (const schema::Problem& p : report.problems)
        lines << QStringLiteral("- ") + p.text();
    lines << QStringLiteral("เมนูที่ใช้ไม่ได้จะปิดไว้จนกว่าจะแก้ไขฐานข้อมูล");
    return lines;
}

// Without a module the previous report stays as it was; a failed check, by contrast, replaces it
// with an empty one, so reasons from an earlier login do not linger.
void checkDatabaseAfterLogin(QWidget* owner) {
    auto* module = TModuleFrm::instance();
    if (!module) return;
    try {
        lastReport() = schema::check(conn::healthCentre, module->database());
    } catch (const std::exception&) {
        // Not knowing is no reason to keep a nurse from her work: the screens still report their own errors.
        lastReport() = {};
        return;
    }
    if (!lastReport().ok()) showDatabaseReport(lastReport(), owner);
}

void showDatabaseReport(const schema::Report& report, QWidget* owner) {
    TMessageFrm form(owner);
    form.clear();
    for (const QString& line : reportLines(report))
        form.addLine(line);
    form.setColour(TMessageFrm::alertColour);
    form.exec();
}

// Can be applied again to the same menu: a tile with no reasons left is enabled and gets its
// designed tooltip back.
void applyDatabaseCheck(QWidget* menu, const schema::Report& report) {
    for (const schema::ScreenNeeds& s : schema::manifest().screens) {
        if (s.tile.isEmpty()) continue;
        auto* tile = menu->findChild<QToolButton*>(s.tile);
        if (!tile) continue;
        // Saved on the first pass only. A second pass may find the reasons in the tooltip, and
        // saving those would lose the designed text.
        if (!tile->property(designedToolTip).isValid()) tile->setProperty(designedToolTip, tile->toolTip());
        const QStringList reasons = report.reasonsFor(s.tile);
        tile->setEnabled(reasons.isEmpty());
        tile->setToolTip(reasons.isEmpty() ? tile->property(designedToolTip).toString()
                                           : QStringLiteral("ใช้กับฐานข้อมูลนี้ไม่ได้:\n") + reasons.join(u'\n'));
    }
}

// The return value tells the outcome: 0 when nothing is missing, 1 when the report lists problems,
// 2 when the settings could not be read or the check itself failed.
int checkDatabaseCommand(QTextStream& out) {
    TModuleFrm module;
    if (!module.startupError().isEmpty()) {
        out << QStringLiteral("อ่าน Mysetting.ini ไม่ได้: ") << module.startupError() << Qt::endl;
        return 2;
    }
    out << QStringLiteral("ฐานข้อมูล %1 ที่ %2:%3").arg(module.database(), module.server()).arg(module.port()) << Qt::endl;
    schema::Report report;
    try {
        module.connect_MoConn();
        // Always afresh: IT staff run it again right after changing the database.
        report = schema::compare(schema::readFacts(conn::healthCentre, module.database()));
    } catch (const std::exception& e) {
        out << QStringLiteral("ตรวจฐานข้อมูลไม่ได้: ") << QString::fromUtf8(e.what()) << Qt::endl;
        return 2;
    }
    for (const QString& line : reportLines(report))
        out << line << Qt::endl;
    return report.ok() ? 0 : 1;
}

} // namespace pexa
