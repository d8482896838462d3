#pragma once

#include <QList>
#include <QProcess>
#include <QString>

namespace pexa::test {

// A private PC/SC stack for reader tests: pcscd with the virtual reader of vsmartcard-vpcd and our
// own virtual Thai ID card (tests/support/virtual_card), run by rig.sh in network and mount
// namespaces of their own, so nothing listens on the network and a system pcscd is not touched.
// Making the rig points this process's PC/SC client at the rig's socket (PCSCLITE_CSOCK_NAME), so
// make it before the first PC/SC call; without start() the process sees no smart-card service.
class VirtualCardRig {
public:
    VirtualCardRig();
    ~VirtualCardRig();

    // Why the rig cannot run on this machine; empty when it can.
    static QString unavailable();

    // Starts pcscd, with the virtual reader or without any reader; false when it did not come up
    // (log() tells why).
    bool start(bool withReader = true);
    // Inserts card 1 (reads answered at once), 2 (61xx answers, another person) or another number
    // (not a Thai ID card); slowPhoto makes each photo block take a fifth of a second.
    bool insert(int card, bool slowPhoto = false);
    bool remove();
    void stop();
    // Plays a smart-card service that takes calls and never answers them (as a hung pcscd would), at
    // the place this process's PC/SC client looks; needs neither root nor the rig's packages. False
    // when its socket cannot be made.
    bool startUnansweringService();
    // Waits up to timeoutMs for a PC/SC client to call that service; true when one has (it is then
    // kept waiting).
    bool serviceCalled(int timeoutMs);
    QString log() const;
    // The photo file of card 1 or 2, as the card holds it.
    static QByteArray photo(int card);

private:
    QString command(const QString& line, int timeoutMs = 15000);

    QString filePath(const QString& name) const { return dir_ + u'/' + name; }

    QString dir_;
    QProcess process_;
    int listener_ = -1;  // the unanswering service's socket
    QList<int> callers_; // the calls it took and never answers
};

} // namespace pexa::test
