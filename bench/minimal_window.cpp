// The yardstick of the start-up benchmark: the least a Qt Widgets program does to show a window with
// Thai text, built with the same compiler and options as Pexa.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("ยินดีต้อนรับ กรุณาเข้าสู่ระบบ"));
    label.setWindowTitle(QStringLiteral("Minimal Thai window"));
    label.resize(400, 120);
    label.show();
    return app.exec();
}
