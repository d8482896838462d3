#pragma once

#include "data/sql.h"
#include "data/staging.h"
#include "data/table_import.h"
#include "data/vn.h"
#include "kit/delimited_text.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace pexa::lab_import {

// The import of the network hospital's lab results into the health centre's lab tables: the rows of
// one person and order date go through the staging file into lab_hosxp_pexa, and from there one lab
// order per mapped lab item into the person's visit on the service date (a lab visit is made when
// there is none).

// The staging file's layout: cid, vstdate, lab_items_code, lab_items_name, lab_order_result.
delimited::Layout stagingLayout();

// What was written into the staging file for one person: an import loads exactly these rows.
using Staged = staging::Written;

// Writes the person's lab rows (values in the layout's order) into the staging file while no other
// copy of the program on this workstation writes or loads it. Nothing, with the reason for the user
// in *error, when the file cannot be written.
std::optional<Staged> stage(const QString& path, const QList<QVariantList>& lines, QString* error);

// The person's newest screening row by CID: the person id, HN and vital signs a lab visit is made
// from (an empty sign gets its usual value).
struct Screening {
    qint64 person_id = 0;
    QString patient_hn;
    QVariantMap signs;
};
std::optional<Screening> latestScreening(const QString& cid, const QString& connection = conn::healthCentre);

// A visit lab orders go into.
struct Visit {
    QString vn, hn, vstdate, doctor;
    QVariant spclty;
};
// The newest visit of the HN on the date ("yyyy-mm-dd").
std::optional<Visit> findVisit(const QString& hn, const QString& date, const QString& connection = conn::healthCentre);

struct Request {
    QString cid;
    QString serviceDate; // "yyyy-mm-dd"
    QString doctor;      // doctor.code of the lab visit and its orders
    QDateTime moment;    // when the import was asked for: the new lab visit's VN and time
    QString stagingFile;
    Staged staged;
};

struct Imported {
    bool done = false;
    QString problem; // why nothing was imported (the staging file), for the user
    QString vn;      // the visit the orders went into
    bool madeVisit = false;
    VisitNumber number;      // of the lab visit made
    ImportResult loaded;     // how the load of the staging table ended
    QList<int> orderNumbers; // the lab orders written
};

// Imports the staged rows into `visit`, or, without one, into a new lab visit made under
// writeWithVisitNumber. The load of the staging table, the lab orders and the visit succeed or fail
// together in one transaction that settles a lost commit. The staging file is read once under its
// lock, and those bytes are loaded only when they are still the ones staged (the same checksum and
// number of rows); otherwise nothing is written and `problem` says why.
// Database errors throw DbError; a load that brings other rows than those staged throws ImportError.
Imported importResults(const Request& request, const Screening& screening, const std::optional<Visit>& visit,
                       const ImportProgress& progress = {}, const QString& connection = conn::healthCentre);

} // namespace pexa::lab_import
