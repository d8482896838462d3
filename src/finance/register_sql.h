#pragma once

#include "data/sql.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace pexa::finance_register {

// The writes of the finance registers' record editor, one row of one table each. The table and
// column names are the program's own, never typed; values are bound (a null one is stored as NULL).

// Adds a row with the given columns and gives the key the database made for it.
QVariant insertRow(const QString& table, const QStringList& columns, const Params& values,
                   const QString& connection = conn::healthCentre);

// Saves new values into the row with the given key; false when that row is gone (deleted elsewhere).
bool updateRow(const QString& table, const QString& keyColumn, const QVariant& key, const QStringList& columns,
               const Params& values, const QString& connection = conn::healthCentre);

// Deletes the row with the given key (nothing when it is gone already).
void deleteRow(const QString& table, const QString& keyColumn, const QVariant& key,
               const QString& connection = conn::healthCentre);

} // namespace pexa::finance_register
