// Where the window opens: within the screen's free area, at its design size where that fits,
// smaller where it must, never below its minimum size. The rule alone in a table; the window
// itself on the screens that ctest gives this program (see CMakeLists.txt: each run names the
// offscreen platform's screen and what is expected there in QUARVEL_EXPECT_START).

#include "ErrorBoxWatcher.h"
#include "main/Main.h"
#include "main/StartGeometry.h"
#include "main/status/ErrorReport.h"
#include "PanelFixture.h"
#include "TempTree.h"

#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QWindow>

class TestStartGeometry : public QObject
{
    Q_OBJECT

private slots:
    void startGeometry_data();
    void startGeometry();
    void windowOpensOnScreen();
};

void TestStartGeometry::startGeometry_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("expected"); // inside the frame
    const QMargins frame(4, 30, 4, 4);
    QTest::newRow("large screen: design size, centred")
        << QRect(0, 0, 1920, 1040) << frame << QRect(461, 213, 998, 639);
    QTest::newRow("no frame known") << QRect(0, 0, 1920, 1080) << QMargins() << QRect(461, 220, 998, 639);
    QTest::newRow("1366x768 at 125 %: lower, title bar on the screen")
        << QRect(0, 0, 1093, 582) << frame << QRect(48, 30, 998, 548);
    QTest::newRow("exactly the design size with its frame")
        << QRect(0, 0, 1006, 673) << frame << QRect(4, 30, 998, 639);
    QTest::newRow("a panel at the top and left")
        << QRect(64, 32, 1302, 600) << frame << QRect(216, 62, 998, 566);
    QTest::newRow("second screen to the right")
        << QRect(1920, 0, 1366, 728) << frame << QRect(2104, 57, 998, 639);
    QTest::newRow("narrower than the design: the minimum width, title bar in reach")
        << QRect(0, 0, 800, 600) << frame << QRect(4, 30, 998, 566);
    QTest::newRow("lower than the minimum: the minimum, title bar in reach")
        << QRect(0, 0, 1280, 400) << frame << QRect(141, 30, 998, 500);
}

void TestStartGeometry::startGeometry()
{
    QFETCH(QRect, available);
    QFETCH(QMargins, frame);
    QTEST(::startGeometry(QSize(998, 639), QSize(998, 500), frame, available), "expected");
}

void TestStartGeometry::windowOpensOnScreen()
{
    const QByteArray expect = qgetenv("QUARVEL_EXPECT_START");
    if (expect.isEmpty())
        QSKIP("run by ctest with a screen of its own");
    TempTree tree;
    TQuarvel form;
    usePortTree(form, tree.root());
    showOnScreen(form);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect available = form.screen()->availableGeometry();
    const QRect frame = form.frameGeometry();
    const QString seen = QStringLiteral("window %1,%2 %3x%4 (frame %5,%6 %7x%8) on %9,%10 %11x%12")
                             .arg(form.x()).arg(form.y()).arg(form.width()).arg(form.height())
                             .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                             .arg(available.x()).arg(available.y()).arg(available.width()).arg(available.height());

    qInfo("%s", qPrintable(seen));
    QVERIFY2(form.width() >= form.minimumWidth() && form.height() >= form.minimumHeight(), qPrintable(seen));
    QVERIFY2(available.contains(frame.topLeft()), qPrintable(seen)); // the title bar can be reached
    if (expect == "design") {
        QCOMPARE(form.size(), TQuarvel::DesignSize);
        QVERIFY2(available.contains(frame), qPrintable(seen));
        QVERIFY2(std::abs(frame.center().x() - available.center().x()) <= 1, qPrintable(seen));
        QVERIFY2(std::abs(frame.center().y() - available.center().y()) <= 1, qPrintable(seen));
    } else if (expect == "smaller") {
        QVERIFY2(form.height() < TQuarvel::DesignSize.height(), qPrintable(seen));
        QVERIFY2(available.contains(frame), qPrintable(seen));
        QCOMPARE(frame.height(), available.height()); // as much as the screen holds
    } else if (expect == "minimum") {
        QCOMPARE(form.size(), form.minimumSize());
        QCOMPARE(frame.topLeft(), available.topLeft());
    } else if (expect == "fits") {
        // A panel PC's screen, smaller than the controls' least size: the window fits it all
        // the same, as large as the screen holds, and its form scrolls inside.
        QVERIFY2(available.contains(frame), qPrintable(seen));
        QVERIFY2(frame.width() == available.width() || frame.height() == available.height(), qPrintable(seen));
        QVERIFY2(form.width() < TQuarvel::DesignSize.width() || form.height() < TQuarvel::DesignSize.height(), qPrintable(seen));
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown QUARVEL_EXPECT_START ") + QString::fromLatin1(expect)));
    }
    // The controls are laid out for the size it opened at: the status bar is at the bottom.
    QCOMPARE(form.StatusBar1->geometry().bottom(), form.height() - 1);
}

QUARVEL_TEST_MAIN(TestStartGeometry)
#include "tst_startgeometry.moc"
