// The screen tour behind scripts/screens: runs Pexa against the demo database, opens every screen
// of the menu (with the searches, the message form in both colours, a question, the error box and
// the slip preview), and saves a picture of the whole display for each into a folder.
//
//   pexa_screens OUTPUT_DIR [--settings DIR]
//
// DIR holds Mysetting.ini and pexa-site.ini (default: the program's folder). Run it under a virtual
// display of 1366x768 (scripts/screens does all of this). It writes to the database it is pointed at:
// give it a demo database only. Exits non-zero when a screen did not come up as expected.
#include "app/database_check.h"
#include "app/main.h"
#include "data/mo_brisanto_pass.h"
#include "data/module.h"
#include "data/sql.h"
#include "finance/main_finance.h"
#include "hospital/covid_from.h"
#include "hospital/mapping_drugs_1.h"
#include "hospital/price_history.h"
#include "hospital/se_hospital_orvane.h"
#include "kit/program_dir.h"
#include "kit/thai_codepage.h"
#include "kit/thai_id_card_reader.h"
#include "ui/application.h"
#include "ui/date_box.h"
#include "ui/guard.h"
#include "ui/lookup_box.h"
#include "ui/message.h"
#include "ui/update_window.h"
#include "ui/wait_window.h"
#include "visit/update_pttype.h"

#include <QAbstractButton>
#include <QAction>
#include <QBuffer>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWizard>
#include <cstdio>
#include <functional>

using namespace pexa;

namespace {

QString outDir;
int shots = 0;
QStringList problems;

void note(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

void problem(const QString& text) {
    problems << text;
    note(QStringLiteral("PROBLEM: ") + text);
}

// Lets the event loop run for a while, so windows are laid out and painted.
void settle(int ms = 350) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Saves what the display shows now.
void shoot(const QString& name) {
    settle();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const QString file = QDir(outDir).filePath(QStringLiteral("%1-%2.png").arg(++shots, 2, 10, QChar(u'0')).arg(name));
    if (!shot.save(file))
        problem(QStringLiteral("could not save ") + file);
    else
        note(QStringLiteral("saved ") + file);
}

QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Closes whatever modal windows are still open above the menu (after a step went wrong).
void closeModals() {
    for (int i = 0; i < 10; ++i) {
        QWidget* top = QApplication::activeModalWidget();
        if (!top) return;
        if (auto* d = qobject_cast<QDialog*>(top))
            d->reject();
        else
            top->close();
        settle(100);
    }
}

// Runs `action` on the window named `name` (object name, or class name for Qt's own dialogs) as soon
// as it is the modal window on top. Queue it before the call that opens the window.
void whenOpen(const QString& name, std::function<void(QWidget*)> action,
              std::function<bool(QWidget*)> ready = nullptr) {
    auto* timer = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        QWidget* top = QApplication::activeModalWidget();
        if (top && top->isVisible() && nameOf(top) == name && (!ready || ready(top))) {
            timer->stop();
            timer->deleteLater();
            settle(150);
            action(top);
        } else if (started->elapsed() > 20000) {
            timer->stop();
            timer->deleteLater();
            problem(name + QStringLiteral(" did not come up"));
            closeModals();
        }
    });
    timer->start(20);
}

template <typename T = QWidget> T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c) problem(QStringLiteral("%1 has no %2").arg(nameOf(w), QLatin1String(name)));
    return c;
}

void click(QWidget* w, const char* name) {
    QWidget* c = child(w, name);
    if (auto* image = qobject_cast<ClickableImage*>(c))
        emit image->clicked();
    else if (auto* button = qobject_cast<QAbstractButton*>(c))
        button->click();
}

void key(QWidget* w, int k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

void typeInto(QLineEdit* box, const QString& text) {
    if (!box) return;
    box->setFocus();
    for (const QChar ch : text)
        key(box, Qt::Key_unknown, QString(ch));
}

void chooseText(QComboBox* box, const QString& text) {
    if (!box) return;
    const int i = box->findText(text);
    box->setCurrentIndex(i >= 0 ? i : 0);
}

// Double-clicks the first grid row whose column holds the text (or the first row).
void doubleClickRow(QTableView* grid, int column, const QString& text = {}) {
    if (!grid || !grid->model() || grid->model()->rowCount() == 0) {
        problem(QStringLiteral("an empty list: ") + (grid ? grid->objectName() : QString()));
        return;
    }
    QModelIndex pick = grid->model()->index(0, column);
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, column).data().toString() == text) pick = grid->model()->index(r, column);
    grid->setCurrentIndex(pick);
    emit grid->doubleClicked(pick);
}

void closeMessage(QWidget* message) {
    click(message, "Image1");
}

// ---- the screens ------------------------------------------------------------------------------

// A patient with an earlier screening row and no visit today: a visit can be added for him.
QString patientForVisit() {
    const auto r = sql::first(conn::healthCentre,
                              QStringLiteral("SELECT o.hn FROM opdscreen o JOIN person p ON p.patient_hn = o.hn "
                                             "WHERE ifnull(p.death, '') <> 'y' GROUP BY o.hn "
                                             "HAVING max(o.vstdate) < CURDATE() ORDER BY o.hn LIMIT 1"));
    if (!r) problem(QStringLiteral("the demo has no patient for a new visit"));
    return r ? r->text(QStringLiteral("hn")) : QString();
}

void login(QWidget* form) {
    shoot(QStringLiteral("login"));
    whenOpen(QStringLiteral("TConnectFrm"), [](QWidget* connect) {
        shoot(QStringLiteral("connect-server"));
        click(connect, "Image1");
    });
    click(form, "Image2");

    auto* user = child<QLineEdit>(form, "cxTextEdit1");
    auto* password = child<QLineEdit>(form, "cxTextEdit2");
    if (!user || !password) return;
    user->clear();
    typeInto(user, QStringLiteral("demo"));
    typeInto(password, QStringLiteral("wrong"));
    whenOpen(QStringLiteral("TMessageFrm"), [](QWidget* m) {
        shoot(QStringLiteral("message-login-refused"));
        closeMessage(m);
    });
    click(form, "Image3");
    password->clear();
    typeInto(password, QStringLiteral("demo1234"));
    // Enter in the password box logs in.
    key(password, Qt::Key_Return);
    settle(200);
    if (form->isVisible()) {
        problem(QStringLiteral("Enter in the password box did not log in"));
        click(form, "Image3");
    }
}

void addVisitScreen(QWidget* screen) {
    shoot(QStringLiteral("add-visit"));
    whenOpen(QStringLiteral("TMessageFrm"), [](QWidget* m) {
        shoot(QStringLiteral("message-required-fields"));
        closeMessage(m);
    });
    click(screen, "cxButton6");

    const QString hn = patientForVisit();
    const auto person =
        sql::first(conn::healthCentre, QStringLiteral("SELECT fname FROM person WHERE patient_hn = ?"), {hn});
    whenOpen(QStringLiteral("TSearchPtFrm"), [&](QWidget* search) {
        typeInto(child<QLineEdit>(search, "cxTextEdit1"), person ? person->text(QStringLiteral("fname")) : QString());
        shoot(QStringLiteral("patient-search"));
        click(search, "cxButton2");
    });
    if (auto* box = child<QLineEdit>(screen, "Edit1")) {
        box->setFocus();
        key(box, Qt::Key_Space, QStringLiteral(" "));
        if (box->text() != hn) box->setText(hn);
    }
    chooseText(child<LookupBox>(screen, "cxLookupComboBox1"), QString());
    chooseText(child<LookupBox>(screen, "cxLookupComboBox2"), QStringLiteral("เวชปฏิบัติทั่วไป"));
    click(screen, "cxButton3");
    click(screen, "cxButton1");

    if (auto* providers = child<LookupBox>(screen, "cxLookupComboBox1")) {
        providers->showPopup();
        shoot(QStringLiteral("add-visit-provider-list"));
        providers->hidePopup();
    }

    whenOpen(QStringLiteral("TIcd10_SearchFrm"), [](QWidget* search) {
        typeInto(child<QLineEdit>(search, "cxTextEdit12"), QStringLiteral("J0"));
        shoot(QStringLiteral("icd10-search"));
        doubleClickRow(child<QTableView>(search, "cxGrid1"), 0, QStringLiteral("J00"));
    });
    if (auto* code = child<QLineEdit>(screen, "Edit4")) {
        code->setFocus();
        key(code, Qt::Key_Space, QStringLiteral(" "));
    }
    shoot(QStringLiteral("add-visit-filled"));

    whenOpen(QStringLiteral("pexaErrorBox"), [](QWidget* box) {
        shoot(QStringLiteral("error-box"));
        static_cast<QDialog*>(box)->accept();
    });
    // The box as a user sees it: a lost line explained in Thai, the server's own words under it.
    Application::showError(
        errorBoxText(DbError(QStringLiteral("Lost connection to MySQL server during query"), QStringLiteral("2013"))));

    // The small window over the screen while a save whose answer was lost is looked up.
    {
        bool shot = false;
        QTimer::singleShot(600, [&] {
            shoot(QStringLiteral("wait-window"));
            shot = true;
        });
        showWhileWaiting(checkingSaveText, [&] { return shot; });
    }

    whenOpen(QStringLiteral("pexaQuestion"), [](QWidget* question) {
        shoot(QStringLiteral("question"));
        if (auto* yes = static_cast<QMessageBox*>(question)->button(QMessageBox::Yes)) yes->click();
    });
    click(screen, "cxButton6");
    shoot(QStringLiteral("add-visit-created"));

    // The same patient on the same day again: refused after the question.
    if (auto* box = child<QLineEdit>(screen, "Edit1")) box->setText(hn);
    whenOpen(QStringLiteral("pexaQuestion"), [](QWidget* question) {
        if (auto* yes = static_cast<QMessageBox*>(question)->button(QMessageBox::Yes)) yes->click();
    });
    whenOpen(QStringLiteral("TMessageFrm"), [](QWidget* m) {
        shoot(QStringLiteral("message-same-day"));
        closeMessage(m);
    });
    click(screen, "cxButton6");
    click(screen, "Image1");
}

void addVisit(QToolButton* tile) {
    whenOpen(QStringLiteral("TAdd_drug_inAdd_visitFrm"), [](QWidget* editor) {
        shoot(QStringLiteral("drug-set-editor"));
        whenOpen(QStringLiteral("TMessageFrm"), [](QWidget* m) {
            shoot(QStringLiteral("message-drug-refused"));
            closeMessage(m);
        });
        click(editor, "cxButton6");
        whenOpen(QStringLiteral("TAdd_visit_mainFrm"), addVisitScreen);
        click(editor, "Image1");
    });
    tile->click();
}

void appointment(QToolButton* tile) {
    whenOpen(QStringLiteral("TAppointment_oappFrm"), [](QWidget* screen) {
        shoot(QStringLiteral("appointment"));
        if (auto* box = child<QLineEdit>(screen, "Edit1")) box->setText(patientForVisit());
        click(screen, "cxRadioButton7");
        shoot(QStringLiteral("appointment-filled"));
        whenOpen(QStringLiteral("reportPreview"), [](QWidget* preview) {
            settle(600);
            shoot(QStringLiteral("slip-preview"));
            if (auto* close = preview->findChild<QAction*>(QStringLiteral("closePreviewAction")))
                close->trigger();
            else {
                problem(QStringLiteral("the slip preview has no close button"));
                static_cast<QDialog*>(preview)->reject();
            }
        });
        click(screen, "cxButton3");
        click(screen, "Image1");
    });
    tile->click();
}

void breastExam(QWidget* screen) {
    if (auto* date = child<DateBox>(screen, "dateKey")) {
        // A click on the drop-down arrow of the empty box.
        const QPoint arrow(date->width() - 8, date->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, arrow, date->mapToGlobal(arrow), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(date, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, arrow, date->mapToGlobal(arrow), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(date, &release);
        shoot(QStringLiteral("date-box-calendar"));
        if (QCalendarWidget* calendar = date->calendarWidget()) {
            // The year is edited in the Buddhist era.
            if (auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"))) {
                const QPoint middle = year->rect().center();
                for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    QMouseEvent e(type, middle, year->mapToGlobal(middle), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                    QCoreApplication::sendEvent(year, &e);
                }
                shoot(QStringLiteral("date-box-year"));
            }
            calendar->window()->hide();
        }
        date->setDate(QDate::currentDate());
    }
    if (auto* moo = child<LookupBox>(screen, "cxLookupComboBox1")) moo->setCurrentIndex(0);
    click(screen, "cxRadioButton2");
    chooseText(child<LookupBox>(screen, "cxLookupComboBox5"), QString());
    chooseText(child<LookupBox>(screen, "cxLookupComboBox4"), QStringLiteral("ส่งเสริมสุขภาพ"));
    whenOpen(QStringLiteral("TPPspecial_SearchFrm"), [](QWidget* search) {
        typeInto(child<QLineEdit>(search, "cxTextEdit12"), QStringLiteral("มะเร็ง"));
        shoot(QStringLiteral("pp-special-search"));
        doubleClickRow(child<QTableView>(search, "cxGrid1"), 0, QStringLiteral("1B0030"));
    });
    click(screen, "SpeedButton2");
    shoot(QStringLiteral("breast-exam"));
    if (auto* women = child<QTableView>(screen, "cxGrid2")) doubleClickRow(women, 1);
    shoot(QStringLiteral("breast-exam-recorded"));
    click(screen, "Image1");
}

void breastMenu(QToolButton* tile) {
    whenOpen(QStringLiteral("TSe_BreastFrm"), [](QWidget* menu) {
        shoot(QStringLiteral("breast-menu"));
        whenOpen(QStringLiteral("TBreast_self_examFrm"), breastExam);
        click(menu, "cxButton2");
    });
    tile->click();
}

// A card as the reader hands it over, made up for the picture: the finance panel shows it.
idcard::CardData pictureCard() {
    idcard::CardData card;
    card.Person_CID = QStringLiteral("3990107919016");
    card.thaiName = idcard::Name::parse(QStringLiteral("นาง#วิไล##กลางทดลอง"));
    card.englishName = idcard::Name::parse(QStringLiteral("Mrs.#Wilai##Klangthodlong"));
    card.birthDate = idcard::CardDate::parse(QStringLiteral("25211007"));
    card.gender = QStringLiteral("2");
    card.issuer = QStringLiteral("ที่ว่าการอำเภอเมืองตัวอย่าง/จังหวัดตัวอย่าง");
    card.issueDate = idcard::CardDate::parse(QStringLiteral("25650315"));
    card.expiryDate = idcard::CardDate::parse(QStringLiteral("25740314"));
    card.address = QStringLiteral("4#หมู่ที่ 2#ตำบลบ้านทดสอบ#อำเภอเมืองตัวอย่าง#จังหวัดตัวอย่าง").split(u'#');
    QImage photo(90, 110, QImage::Format_RGB32);
    photo.fill(QColor(0xdc, 0xe8, 0xf4));
    QPainter p(&photo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x7a, 0x5a, 0x44));
    p.drawEllipse(QPoint(45, 42), 22, 22);
    p.setBrush(QColor(0x2f, 0x4f, 0x7f));
    p.drawEllipse(QPoint(45, 112), 40, 36);
    p.end();
    QBuffer jpeg(&card.Photo);
    jpeg.open(QIODevice::WriteOnly);
    photo.save(&jpeg, "JPEG");
    return card;
}

// The finance documents screen with its ID-card panel (without a reader, then with a card read), the
// claim register (browsing and a new row) and the signer register.
void finance(QWidget* menu) {
    whenOpen(QStringLiteral("TMain_financeFrm"), [](QWidget* screen) {
        shoot(QStringLiteral("finance"));
        click(screen, "cxButton1");
        settle(600);
        shoot(QStringLiteral("finance-connect"));
        auto* f = static_cast<TMain_financeFrm*>(screen);
        const idcard::CardData card = pictureCard();
        emit f->reader()->readTextFinish(card);
        emit f->reader()->readFinish(card);
        shoot(QStringLiteral("finance-card"));
        whenOpen(QStringLiteral("TChor11_mainFrm"), [screen](QWidget* chor11) {
            shoot(QStringLiteral("chor11"));
            click(chor11, "newButton");
            shoot(QStringLiteral("chor11-new"));
            click(chor11, "cancelButton");
            whenOpen(QStringLiteral("TChor_11_signature_addFrm"), [chor11, screen](QWidget* signers) {
                shoot(QStringLiteral("chor11-signers"));
                click(signers, "Image1");
                settle(100);
                click(chor11, "Image1");
                settle(100);
                click(screen, "Image1");
            });
            click(chor11, "cxButton6");
        });
        click(screen, "cxButton13");
    });
    TMain_financeFrm screen(menu);
    screen.exec();
}

// The Covid-19 upload (its tile is wired by the menu): the empty screen, then an upload of the demo's
// population under the demo health centre's code.
void covidUpload(QWidget* owner) {
    whenOpen(QStringLiteral("TCovid_fromFrm"), [](QWidget* screen) {
        shoot(QStringLiteral("covid-upload"));
        typeInto(child<QLineEdit>(screen, "hospitalCodeBox"), QStringLiteral("99801"));
        whenOpen(QStringLiteral("TMessageFrm"), [](QWidget* m) {
            shoot(QStringLiteral("covid-upload-done"));
            closeMessage(m);
        });
        click(screen, "uploadButton");
        click(screen, "Image1");
    });
    TCovid_fromFrm screen(owner);
    screen.exec();
}

// The insurance-right import and its wizard's pages, with a small made-up file in code page 874.
void pttypeImport(QWidget* owner) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("nhso_pttype.txt"));
    {
        QStringList lines{QStringLiteral(
            "PERSON_ID|TITLE|FNAME|LNAME|SEX|BIRTHDATE|NATION|PRIMARYPROVINCE|STATUS|MAININSCL|SUBINSCL|CARD_ID|"
            "STARTDATE|EXPDATE|PURCHASEPROVINCE|HMAIN|HSUB|HMAIN_OP|MASTERCUP_ID|PAID_MODEL|NEW_TYPE_REGISTER|"
            "NEW_PURCHASEPROVINCE|NEW_HMAIN|NEW_HSUB|NEW_HMAIN_OP|NEW_PAID_MODEL|NEW_MAININSCL|NEW_SUBINSCL|"
            "NEW_STARTDATE|NEW_EXPDATE|NEW_STAFFNAME|NEW_DATE_REGISTER")};
        const QStringList names{QStringLiteral("สมศรี|ทดลองดี"), QStringLiteral("มาลี|ตัวอย่าง"),
                                QStringLiteral("ณัฐฐ์|สมมุติ")};
        for (int i = 0; i < names.size(); ++i)
            lines << QStringLiteral("99000000000%1|นาง|%2|2|1980050%1|099|5000|A|UCS|89|C-%1|20240101|20250131|"
                                    "5000|10001|99801|10001|M1|P1|T|5000|10001|99801|10001|P2|UCS|89|20240201||"
                                    "ผู้บันทึก ทดสอบ|20240205")
                         .arg(i + 1)
                         .arg(names[i]);
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) out.write(toWindows874(lines.join(QStringLiteral("\r\n")) + "\r\n"));
    }
    whenOpen(QStringLiteral("TUpdate_pttypeFrm"), [file](QWidget* screen) {
        shoot(QStringLiteral("update-pttype"));
        whenOpen(QStringLiteral("importWizard"), [file](QWidget* w) {
            auto* wizard = static_cast<ImportWizard*>(w);
            wizard->setFileName(file);
            shoot(QStringLiteral("import-wizard-file"));
            wizard->next();
            shoot(QStringLiteral("import-wizard-mapping"));
            wizard->next();
            shoot(QStringLiteral("import-wizard-run"));
            whenOpen(QStringLiteral("TMessageFrm"), [](QWidget* m) {
                shoot(QStringLiteral("import-wizard-done"));
                closeMessage(m);
            });
            if (auto* finish = wizard->button(QWizard::FinishButton)) finish->click();
        });
        click(screen, "importButton");
        shoot(QStringLiteral("update-pttype-after"));
        click(screen, "Image1");
    });
    try {
        TUpdate_pttypeFrm screen(owner);
        screen.exec();
    } catch (const std::exception& e) {
        problem(QStringLiteral("the insurance-right import did not open: ") + QString::fromUtf8(e.what()));
    }
}

// A tile whose screen this tour knows nothing of: every window it brings up is pictured and closed.
void anyScreen(QToolButton* tile) {
    QSet<QWidget*> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* top = QApplication::activeModalWidget();
        if (!top || !top->isVisible() || seen.contains(top)) return;
        seen.insert(top);
        watch.stop();
        shoot(tile->objectName() + u'-' + nameOf(top));
        if (auto* d = qobject_cast<QDialog*>(top))
            d->reject();
        else
            top->close();
        watch.start();
    });
    watch.start(50);
    tile->click();
    settle(300);
}

// Clicks the first grid row whose column holds the text (or the first row).
void clickRow(QTableView* grid, int column, const QString& text = {}) {
    if (!grid || !grid->model() || grid->model()->rowCount() == 0) {
        problem(QStringLiteral("an empty list: ") + (grid ? grid->objectName() : QString()));
        return;
    }
    QModelIndex pick = grid->model()->index(0, column);
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, column).data().toString().startsWith(text)) {
            pick = grid->model()->index(r, column);
            break;
        }
    grid->setCurrentIndex(pick);
    grid->scrollTo(pick);
    emit grid->clicked(pick);
}

// Both tabs of the price-matching screen, with a drug matched and a non-drug item chosen.
void priceMatchingScreen(QWidget* screen, const QString& name) {
    shoot(name + QStringLiteral("-drugs"));
    clickRow(child<QTableView>(screen, "cxGrid1DBTableView1"), 2, QStringLiteral("Paracetamol"));
    clickRow(child<QTableView>(screen, "cxGridDBTableView1"), 1, QStringLiteral("Paracetamol"));
    shoot(name + QStringLiteral("-drugs-chosen"));
    whenOpen(QStringLiteral("pexaQuestion"), [](QWidget* question) {
        if (auto* yes = static_cast<QMessageBox*>(question)->button(QMessageBox::Yes)) yes->click();
    });
    click(screen, "cxButton3");
    shoot(name + QStringLiteral("-drugs-matched"));
    if (auto* tabs = child<QTabWidget>(screen, "cxPageControl1")) tabs->setCurrentIndex(1);
    click(screen, "cxRadioButton3");
    clickRow(child<QTableView>(screen, "cxGridDBTableView2"), 3);
    clickRow(child<QTableView>(screen, "cxGridDBTableView3"), 2);
    shoot(name + QStringLiteral("-non-drugs"));
    click(screen, "Image1");
}

// The CUP sub-menu and the CUP variant of the price matching; then the Vardola variant.
void priceMatching(QWidget* owner) {
    whenOpen(QStringLiteral("TSe_hospital_orvaneFrm"), [](QWidget* menu) {
        shoot(QStringLiteral("cup-menu"));
        whenOpen(QStringLiteral("TMapping_drugsCUP_orvaneFrm"),
                 [](QWidget* screen) { priceMatchingScreen(screen, QStringLiteral("price-matching-cup")); });
        click(menu, "cxButton2");
        click(menu, "Image1");
    });
    {
        TSe_hospital_orvaneFrm menu(owner);
        menu.exec();
    }
    whenOpen(QStringLiteral("TMapping_drugs_1Frm"),
             [](QWidget* screen) { priceMatchingScreen(screen, QStringLiteral("price-matching-vardola")); });
    TMapping_drugs_1Frm screen(owner);
    screen.exec();
    // The changes the matches above made, ready to be undone.
    whenOpen(QStringLiteral("TPrice_historyFrm"), [](QWidget* history) {
        shoot(QStringLiteral("price-history"));
        click(history, "Image1");
    });
    TPrice_historyFrm history(owner);
    history.exec();
}

// Waits until the coverage overview has read its figures (its status line empties).
void waitForCoverage(QWidget* screen) {
    QLabel* status = child<QLabel>(screen, "statusLabel");
    QElapsedTimer waited;
    waited.start();
    do
        settle(200);
    while (status && !status->text().isEmpty() && waited.elapsed() < 30000);
    if (status && !status->text().isEmpty()) problem(QStringLiteral("the coverage figures did not come"));
}

// The coverage overview over the demo's fiscal year 2567, its three tabs and the printed list.
void coverage(QToolButton* tile) {
    whenOpen(QStringLiteral("TScreening_coverageFrm"), [](QWidget* screen) {
        if (auto* year = child<QSpinBox>(screen, "fiscalYearBox")) year->setValue(2567);
        if (auto* month = child<QComboBox>(screen, "monthBox")) month->setCurrentIndex(11);
        waitForCoverage(screen);
        shoot(QStringLiteral("coverage-breast"));
        auto* tabs = child<QTabWidget>(screen, "programmeTabs");
        if (!tabs) return click(screen, "Image1");
        tabs->setCurrentIndex(1);
        shoot(QStringLiteral("coverage-child"));
        tabs->setCurrentIndex(2);
        if (auto* programme = child<QComboBox>(screen, "programmeBox")) programme->setCurrentIndex(1);
        waitForCoverage(screen);
        shoot(QStringLiteral("coverage-list"));
        whenOpen(QStringLiteral("reportPreview"), [](QWidget* preview) {
            settle(600);
            shoot(QStringLiteral("coverage-list-preview"));
            if (auto* close = preview->findChild<QAction*>(QStringLiteral("closePreviewAction")))
                close->trigger();
            else
                static_cast<QDialog*>(preview)->reject();
        });
        click(screen, "printButton");
        click(screen, "Image1");
    });
    tile->click();
}

// The demo database is as Pexa expects, so the login told nothing: what a database with a price column of
// text would show, the report and the menu with the tiles it disables.
void databaseCheck(TMainFrm* menu) {
    schema::Problem price{schema::ProblemKind::WrongType,
                          QStringLiteral("drugitems"),
                          QStringLiteral("unitprice"),
                          QStringLiteral("varchar"),
                          schema::familyName(schema::Family::Number),
                          {QStringLiteral("cxButton6"), QStringLiteral("cxButton11"), QStringLiteral("cxButton14")}};
    schema::Problem counter{schema::ProblemKind::MissingFunction,
                            QStringLiteral("get_serialnumber"),
                            {},
                            {},
                            {},
                            {QStringLiteral("cxButton1"), QStringLiteral("cxButton4"), QStringLiteral("cxButton6"),
                             QStringLiteral("cxButton7"), QStringLiteral("cxButton11"), QStringLiteral("cxButton12")}};
    const schema::Report report{{price, counter}};
    whenOpen(QStringLiteral("TMessageFrm"), [](QWidget* m) {
        shoot(QStringLiteral("message-database-check"));
        closeMessage(m);
    });
    showDatabaseReport(report, menu);
    applyDatabaseCheck(menu, report);
    shoot(QStringLiteral("main-menu-database-check"));
    applyDatabaseCheck(menu, {});
}

// The update of an install by its installer: the window while it runs, and what a user who cannot
// give an administrator's permission is told.
void updateWindows(QWidget* menu) {
    UpdateWindow window(menu);
    window.installStarted(QStringLiteral("1.0.0.1"));
    shoot(QStringLiteral("update-installing"));
    window.installFinished();
    whenOpen(QStringLiteral("TMessageFrm"), [](QWidget* m) {
        shoot(QStringLiteral("message-update-not-allowed"));
        closeMessage(m);
    });
    window.installerNotRun(QStringLiteral("1.0.0.1"), true);
}

} // namespace

int main(int argc, char** argv) {
    prepareLibraries();
    Application app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--settings") && i + 1 < args.size())
            setProgramDir(args[++i]);
        else
            outDir = args[i];
    }
    if (outDir.isEmpty()) outDir = QStringLiteral("screens");
    QDir().mkpath(outDir);

    TModuleFrm module;
    TMoBrisanto_passFrm central;
    TMainFrm menu;
    whenOpen(QStringLiteral("TLoginFrm"), login, [](QWidget* w) {
        QWidget* panel = w->findChild<QWidget*>(QStringLiteral("Panel1"));
        return panel && panel->isEnabled();
    });
    if (!menu.start()) {
        note(QStringLiteral("the login did not succeed"));
        return 1;
    }
    shoot(QStringLiteral("main-menu"));

    whenOpen(QStringLiteral("TMessageFrm"), [](QWidget* m) {
        shoot(QStringLiteral("message-alert-colour"));
        closeMessage(m);
    });
    showMessage(QStringLiteral("Error Password. Plese, try again!"), &menu, TMessageFrm::alertColour);

    const auto tile = [&](int n) { return menu.findChild<QToolButton*>(QStringLiteral("cxButton%1").arg(n)); };
    addVisit(tile(11));
    appointment(tile(10));
    breastMenu(tile(4));
    priceMatching(&menu);
    coverage(menu.findChild<QToolButton*>(QStringLiteral("coverageTile")));
    // Log out (2), Close Pexa (3) and Update Pexa (15, the web browser) leave the program's screens;
    // finance (13), price matching (14), Covid-19 (16) and insurance rights (17) have steps of their own.
    for (int n : {1, 5, 6, 7, 8, 9, 12})
        if (QToolButton* t = tile(n); t && t->isVisible()) anyScreen(t);

    // Screens opened here with their own steps, as their tiles would.
    finance(&menu);
    covidUpload(&menu);
    pttypeImport(&menu);
    databaseCheck(&menu);
    updateWindows(&menu);

    closeModals();
    menu.close();
    note(QStringLiteral("%1 pictures in %2").arg(shots).arg(QDir(outDir).absolutePath()));
    for (const QString& p : problems)
        note(QStringLiteral("PROBLEM: ") + p);
    return problems.isEmpty() ? 0 : 1;
}
