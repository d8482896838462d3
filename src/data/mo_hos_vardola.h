#pragma once

#include <QObject>

namespace pexa {

// The hospital data module: holds the read-only connection to the network hospital's database.
// It is created by the online-service sub-menu and connects at once.
class TMoHosVardolaFrm : public QObject {
    Q_OBJECT
public:
    explicit TMoHosVardolaFrm(QObject* parent = nullptr, bool connectNow = true);
    ~TMoHosVardolaFrm() override;
    static TMoHosVardolaFrm* instance();

    // Opens the hospital connection (no settings are reloaded). Throws DbError when it cannot.
    void connect_MoConn();
};

} // namespace pexa
