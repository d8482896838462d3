#pragma once

#include <QApplication>

namespace pexa {

// The application object. Its notify() is the program's general error handler: a database error or
// any other exception thrown from an event handler is shown in a system error box with the error's
// own text; the action stops there, the screen stays open and the program goes on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // What the error handler does with an error text; tests may replace it.
    static void showError(const QString& text);
};

// Font substitutions and resources every run needs (also called by the tests' main).
void initialiseResources();

} // namespace pexa
