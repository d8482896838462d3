#pragma once

#include "data/staging.h"
#include "data/table_import.h"
#include "kit/delimited_text.h"
#include "ui/screen.h"

#include <memory>

namespace Ui {
class TCovid_fromFrm;
}

namespace pexa {

// Sends the health centre's registered population to the central database for the Covid-19
// vaccination check: every person with a patient, address and house-registration type row goes
// into the population file, stamped with the health centre's code, and the file is loaded into the
// central covid_person_hosxp, adding new people and updating known ones by CID.
class TCovid_fromFrm : public Screen {
    Q_OBJECT
public:
    explicit TCovid_fromFrm(QWidget* parent = nullptr);
    ~TCovid_fromFrm() override;

    // The upload button.
    void upload();

    // The population file on the workstation.
    static QString populationFilePath();
    // Its record layout: the fourteen columns of covid_person_hosxp in file order.
    static delimited::Layout populationLayout();
    // Writes every person of the health centre, stamped with the code, into the file; the number of
    // people written, and in *written what the file was written with. Throws DbError, or ImportError
    // when the file cannot be written.
    static int writePopulationFile(int hosId, const QString& path, staging::Written* written = nullptr);
    // Loads the file's bytes, read back and checked, into the central table by CID, one commit per
    // batch; reports progress. `path` names the file in messages.
    static ImportResult loadPopulationFile(const QByteArray& bytes, const QString& path,
                                           const ImportProgress& progress = {});

private:
    std::unique_ptr<Ui::TCovid_fromFrm> ui;
};

} // namespace pexa
