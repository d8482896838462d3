#pragma once

#include <QObject>

namespace pexa {

// The central data module: holds the connection to the product's central database. It stays
// disconnected until the first query on it.
class TMoBrisanto_passFrm : public QObject {
    Q_OBJECT
public:
    explicit TMoBrisanto_passFrm(QObject* parent = nullptr);
    ~TMoBrisanto_passFrm() override;
    static TMoBrisanto_passFrm* instance();
};

} // namespace pexa
