// The reference window for start-up, memory and idle cost: what any Qt Widgets program pays for
// one top-level window. It has the panel's size, so both put the same number of pixels on the
// screen and differ only in what the panel puts inside.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(998, 639);
    QLabel label(QStringLiteral("Quarvel-Control"), &window);
    label.move(24, 29);
    window.show();
    return app.exec();
}
