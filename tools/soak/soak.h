#pragma once

// pexa-soak: several workstations writing through the data layer at once while connections are
// killed, rows are held and the server is restarted; a checker then holds the database against what
// each workstation was told.

#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace soak {

// The account the workstations use; the fault injector kills only its sessions.
inline const QString workerUser = QStringLiteral("soak_ws");
inline const QString database = QStringLiteral("soak_hc");

// The first moment the workstations aim at (a VN of 69...); the seeded rows are older.
QDateTime baseMoment();
// Moments advance this many seconds per real second, faster than a pair of workstations takes VNs.
inline constexpr int vnSecondsPerSecond = 25;

// The items the price matches aim at: few, so that workstations match the same ones at once.
inline const QStringList soakDrugs = {QStringLiteral("SD01"), QStringLiteral("SD02"), QStringLiteral("SD03")};
inline const QStringList soakNonDrugs = {QStringLiteral("SN01"), QStringLiteral("SN02"), QStringLiteral("SN03")};
QString nonDrugCodeName(const QString& code);
// Their seeded values, where their price histories start.
inline constexpr double drugSeedPrice = 2, drugSeedCost = 1, nonDrugSeedPrice = 10;
inline const QString drugSeedCode = QStringLiteral("SEED");
// The claim-register rows the finance edits aim at, all workstations the same ones.
inline const QList<int> soakClaimRows = {1, 2, 3};
inline constexpr double claimSeedMoney = 100;
// The signer rows the signer edits aim at, and the position they are seeded with.
inline const QString signerTable = QStringLiteral("chor_11_person_signature_tovo");
inline const QList<int> soakSignerRows = {1, 2};
inline const QString signerSeedPosition = QStringLiteral("เจ้าพนักงาน");
inline const QStringList signerRoles = {QStringLiteral("ผู้จ่ายเงิน"), QStringLiteral("ผู้ตรวจสอบ/ผอ.รพ.สต.")};
// The lab mapping the run seeds: hospital item code to health-centre lab item.
inline const QList<QPair<int, int>> soakLabMapping = {{1284, 101}, {1313, 102}};

// A journal line: what one action was, and what the workstation was told.
struct Entry {
    qint64 atMs = 0; // when it ended
    QString kind;    // visit, breast, childdev, workingvn, lab, thaidx, drugprice, nondrugprice, priceundo,
                     // labimport, finance, financeedit, financedelete, signer, signeredit
    QString outcome; // ok, fail, unknown
    QString vn;      // the VN it was told (ok); for lab the order number, for labimport the visit the orders
                     // went into, for finance and signer the key of the new row, for priceundo the undo's
                     // history row, for financedelete, financeedit and signeredit the row's key
    QString detail;  // per kind (ok): the item or special-service count; for lab "date/number in the day";
                     // for labimport "new" or "into", a colon and the lab order numbers
    QString message; // what the user would have seen (fail)
    QString target;  // what the action aimed at, kept whatever the outcome: for thaidx "vn code", for the
                     // price matches "code price", for finance and financeedit "key-or-marker money", for
                     // priceundo "change user" (the user its history row carries), for financedelete
                     // "key marker", for signer "marker role", for signeredit "key position"
};

QString journalLine(const Entry& e);
bool parseJournalLine(const QString& line, Entry* e);

// The private server: its own data folder, port and log; stopped and started again in place.
class Server {
public:
    explicit Server(const QString& folder);
    ~Server();
    // Creates the data folder the first time; starts and waits until connections are taken.
    bool start(QString* error);
    // Stops the server (a clean shutdown) and waits for it to end.
    void stop();
    int port() const { return port_; }
    QString socket() const;
    // Runs SQL text with the command-line client as root.
    bool runSql(const QString& db, const QString& sqlText, QString* error) const;
    bool runSqlFile(const QString& db, const QString& file, QString* error) const;

private:
    QString folder_;
    int port_ = 0;
    std::unique_ptr<QProcess> process_;
};

// The worker mode: one workstation until `untilMs` (epoch ms), journal in `journal`.
int runWorker(int index, int port, const QString& journal, qint64 startMs, qint64 untilMs, quint32 seed);

struct Figures {
    qint64 done = 0, failed = 0, unknown = 0;
    qint64 kills = 0, lockHolds = 0, lockWaits = 0, restarts = 0;
    double seconds = 0;
};

// Checks the database (through an open admin connection named `connection`) against the journals;
// prints every violation and the figures; returns the number of violations.
int check(const QString& connection, const QStringList& journals, Figures figures);

} // namespace soak
