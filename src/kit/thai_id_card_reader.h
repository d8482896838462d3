#pragma once

#include "kit/thai_id_card.h"

#include <QObject>
#include <QString>
#include <memory>

namespace pexa {

// The national ID-card reader component. open() starts watching every PC/SC reader on a thread of
// its own; an inserted card is read there and the results arrive on the owner's thread as signals:
// the text first, then the photo. Status texts tell what is happening, including a missing smart-card
// service, no reader, a card removed before it was read and a card that is not a Thai ID card. The
// watch ends when the component goes (or close() is called), within a fraction of a second.
class ThaiIdCardReader : public QObject {
    Q_OBJECT
public:
    explicit ThaiIdCardReader(QObject* parent = nullptr);
    ~ThaiIdCardReader() override;

    void open();
    void close();
    bool isOpen() const;
    // The latest status text ("..." before the first).
    QString status() const { return status_; }

signals:
    void statusChange(const QString& text);
    // The card's text fields are read (Photo still empty).
    void readTextFinish(const pexa::idcard::CardData& card);
    // The whole card is read, photo included.
    void readFinish(const pexa::idcard::CardData& card);

private:
    class Watcher;
    std::unique_ptr<Watcher> watcher_;
    QString status_ = QStringLiteral("...");
};

} // namespace pexa
