#pragma once

#include <QString>
#include <functional>

namespace pexa {

// The small modal window of a long wait of the data layer ("กำลังตรวจสอบการบันทึก…" while a lost save is
// looked up): it shows once the wait has taken a quarter of a second, keeps the program painting and
// answering Windows meanwhile, takes no click or key, and closes by itself when `done` turns true.
void showWhileWaiting(const QString& text, const std::function<bool()>& done);

// Makes the data layer's long waits show that window (done once at start-up).
void installWaitWindow();

// The window's objectName.
inline const QString waitWindowName = QStringLiteral("waitWindow");

} // namespace pexa
