/*
 * Lets a text box open a search on the space key: an event filter owned by the box swallows the
 * key press, so no space is typed, and writes back what the caller's function returns.
 */
#include "ui/space_search.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace pexa {

namespace {
class SpaceSearchFilter : public QObject {
public:
    SpaceSearchFilter(QLineEdit* box, std::function<QString()> pick) : QObject(box), box_(box), pick_(std::move(pick)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
            const QString chosen = pick_();
            // Clearing first makes textChanged fire even when the same value is chosen again.
            box_->clear();
            box_->setText(chosen);
            return true;
        }
        return false;
    }

private:
    QLineEdit* box_;
    std::function<QString()> pick_;
};
} // namespace

void openSearchOnSpace(QLineEdit* box, std::function<QString()> pick) {
    box->installEventFilter(new SpaceSearchFilter(box, std::move(pick)));
}

} // namespace pexa
