#pragma once

#include "reports/report.h"

class QWidget;

namespace pexa::reports {

// Shows the report in the print preview, modally; the user prints from there or saves a PDF with
// the "Save as PDF" button added to the preview's toolbar. Returns the dialog's result.
int previewReport(const Report& report, QWidget* parent = nullptr);

} // namespace pexa::reports
