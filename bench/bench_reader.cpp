// The least a Qt program does to read a serial line, show each line and append it to a file:
// the reference of the operating-point run (bench_display --operating). A QSocketNotifier on
// the port opened raw, a QPlainTextEdit that gets each line, the file flushed per line.
//
//   bench_reader PORT FILE

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QSocketNotifier>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int fd = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 1;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::Append))
        return 1;
    QPlainTextEdit view;
    view.setReadOnly(true);
    view.resize(600, 300);
    view.show();
    QByteArray pending;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            pending.append(buf, n);
        for (qsizetype lf; (lf = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(lf + 1);
            pending.remove(0, lf + 1);
            view.appendPlainText(QString::fromLatin1(line.trimmed()));
            out.write(line);
            out.flush();
        }
    });
    return app.exec();
}
