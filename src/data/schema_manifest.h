#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace pexa::schema {

// What the program needs of the hospital information system's own tables in the health-centre
// database, per main-menu tile, and how a database compares with it. Health centres run many versions
// of the HIS; a difference found here at login disables the tiles it touches instead of failing in the
// middle of a nurse's work. The program's own helper tables are made or repaired where they are used and
// never appear here.

// How a column's value is held, as far as the program cares.
enum class Family { Text, Integer, Number, Date, Time, DateTime };

// Whether a screen writes into a table: not at all, values into rows that exist, or new rows (every
// NOT NULL column without a default must then be one the screen fills).
enum class Writes { None, Values, Rows };

struct ColumnNeed {
    QString name;
    Family family = Family::Text;
    int width = 0; // for text: the longest value a screen writes (checked where one writes it)
};

struct TableUse {
    QString table;
    QStringList read;    // columns only read or matched
    QStringList written; // columns written (new rows: every column filled)
    Writes writes = Writes::None;
    QStringList columns() const { return read + written; }
};

// A unique key whose refusal of a repeat the program relies on.
struct KeyNeed {
    QString table;
    QStringList columns;
};

struct ScreenNeeds {
    QString tile;    // objectName of the main-menu tile; empty for the login, which has none
    QString caption; // as the tile reads
    QList<TableUse> tables;
    QStringList functions;
    QList<KeyNeed> uniqueKeys;
};

struct Manifest {
    QList<ScreenNeeds> screens;
    // lower-case table name -> lower-case column name -> what is needed of it
    QHash<QString, QHash<QString, ColumnNeed>> columns;

    QStringList tables() const;    // every table named, sorted
    QStringList functions() const; // every function named, sorted
    const ColumnNeed* column(const QString& table, const QString& column) const;
    // Whether a screen lists the column of the table.
    bool lists(const QString& table, const QString& column) const;
};

// The program's needs.
const Manifest& manifest();

// What a database holds of the manifest's tables (names in lower case).
struct ColumnFact {
    QString dataType;      // information_schema's data_type, lower case
    qint64 width = 0;      // character_maximum_length; 0 for other types
    bool mustFill = false; // NOT NULL without a default (nor auto-increment, nor generated)
};
struct Facts {
    QHash<QString, QHash<QString, ColumnFact>> tables;
    QSet<QString> functions;
    QHash<QString, QList<QStringList>> uniqueKeys; // table -> column lists of its unique keys, lower case
    // Whether the session refuses a row that leaves a NOT NULL column without a default unfilled (strict
    // mode); outside it the server fills in the column's implicit default and the row is stored.
    bool strict = true;
};

enum class ProblemKind {
    MissingTable,
    MissingColumn,
    WrongType,
    TooNarrow,
    UnfilledNotNull,
    MissingFunction,
    MissingKey
};

struct Problem {
    ProblemKind kind = ProblemKind::MissingTable;
    QString table, column; // column empty for a table; table holds the function's name for a function
    QString found;         // the database's type or width
    QString wanted;        // the needed family or width
    QStringList tiles;     // the screens it touches, in the manifest's order (empty string: the login)
    // What differs, in Thai, for the user and the IT staff.
    QString text() const;
};

struct Report {
    QList<Problem> problems;
    bool ok() const { return problems.isEmpty(); }
    // The tiles that cannot work, in the manifest's order.
    QStringList blockedTiles() const;
    // The problems touching one tile, one text each.
    QStringList reasonsFor(const QString& tile) const;
};

// The caption of a tile, for the report; the objectName when unknown.
QString tileCaption(const QString& tile);
// The Thai name of a family, as the report says it.
QString familyName(Family f);
// The family of information_schema's data_type, if it is one the program knows.
std::optional<Family> familyOf(const QString& dataType);

// A statement of the check with its bound values.
struct Statement {
    QString text;
    QVariantList params;
};
// The statements the check runs, in order: the fingerprint's (tables and function), the columns' and the
// unique keys'.
QList<Statement> checkStatements(const QString& database, const Manifest& m = manifest());

// Compares what a database holds with the manifest.
Report compare(const Facts& facts, const Manifest& m = manifest());

// Reads the facts of the manifest's tables, function and keys from information_schema, restricted to
// those names (bound), on a named connection.
Facts readFacts(const QString& connection, const QString& database, const Manifest& m = manifest());

// The same statements' key: the manifest's tables with their creation times and the function with
// its last change. A table altered or made again gets a new creation time.
QByteArray fingerprint(const QString& connection, const QString& database, const Manifest& m = manifest());

// The check as the login runs it: the report of the database, compared again only when its fingerprint
// changed since the last check of this run (the report is kept in memory).
Report check(const QString& connection, const QString& database);

} // namespace pexa::schema
