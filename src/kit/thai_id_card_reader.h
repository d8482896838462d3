#pragma once

#include "kit/thai_id_card.h"

#include <QObject>
#include <QString>
#include <memory>

namespace pexa {

class LooseThread;

// The national ID-card reader component. open() starts watching every PC/SC reader on a thread of
// its own; an inserted card is read there and the results arrive on the owner's thread as signals:
// the text first, then the photo. Status texts tell what is happening, including a missing smart-card
// service, no reader, a card removed before it was read and a card that is not a Thai ID card.
// close() (or the component going) ends the watch within a fraction of a second, even when the
// smart-card service does not answer: a watch stuck in the service is left to end by itself, and
// nothing it says reaches the component any more.
class ThaiIdCardReader : public QObject {
    Q_OBJECT
public:
    // Which cards a watch reads.
    enum class Cards {
        // Every card, also one that is already in a reader when the watch begins.
        Any,
        // Only cards put in after the watch began: a card left in the reader is not read until it
        // is taken out and put in again.
        InsertedAfterOpen,
    };

    explicit ThaiIdCardReader(QObject* parent = nullptr);
    ~ThaiIdCardReader() override;

    // Starts watching, unless a watch runs already.
    void open(Cards cards = Cards::Any);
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
    struct Watch;
    std::shared_ptr<Watch> watch_;
    std::unique_ptr<LooseThread> thread_;
    QString status_ = QStringLiteral("...");
};

} // namespace pexa
