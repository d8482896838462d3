#pragma once

#include "data/table_import.h"

#include <QPointer>
#include <QProgressDialog>

class QWidget;

namespace pexa {

// The "Importing..." window: shown while a file loads, it closes by itself when the load ends (when
// the object goes). The load runs on the screen's thread; while it runs the window repaints but no
// click or key reaches any window, so nothing can be pressed half way.
class ImportProgressWindow {
public:
    explicit ImportProgressWindow(QWidget* parent = nullptr);
    ~ImportProgressWindow();
    ImportProgressWindow(const ImportProgressWindow&) = delete;
    ImportProgressWindow& operator=(const ImportProgressWindow&) = delete;

    // Moves the bar; give it to importDelimitedFile.
    void update(qint64 done, qint64 total);
    ImportProgress callback() {
        return [this](qint64 done, qint64 total) { update(done, total); };
    }
    QProgressDialog* window() const { return window_; }

private:
    QPointer<QProgressDialog> window_;
};

// importDelimitedFile with the "Importing..." window shown over the parent.
ImportResult importWithProgress(const QString& path, const delimited::Layout& layout, const ImportTarget& target,
                                QWidget* parent, const QString& connection = conn::healthCentre);

} // namespace pexa
