// The yardstick of the start-up benchmark: the least a Qt Widgets program does to show a window with
// Thai text, built with the same compiler and options as Pexa.
//
//   bench_minimal_window                 a small window
//   bench_minimal_window --full-screen   the same text in a borderless window over the whole screen,
//                                        shown as Pexa shows its login
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("ยินดีต้อนรับ กรุณาเข้าสู่ระบบ"));
    label.setWindowTitle(QStringLiteral("Minimal Thai window"));
    if (argc > 1 && std::strcmp(argv[1], "--full-screen") == 0) {
        label.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        label.setAlignment(Qt::AlignCenter);
        if (QScreen* s = label.screen()) label.setGeometry(s->availableGeometry());
        label.showMaximized();
    } else {
        label.resize(400, 120);
        label.show();
    }
    return app.exec();
}
