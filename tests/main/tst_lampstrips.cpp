// The lamps' last hour in the window: a strip right of each lamp's caption that follows the
// window's width, shows what the lamp did, says it to a screen reader and on hover, and makes
// room for the link notice so that both stay readable.

#include "ClockStep.h"
#include "main/lamps/Lamps.h"
#include "main/lamps/LampStrip.h"
#include "main/Main.h"
#include "main/status/LinkNotice.h"
#include "PanelFixture.h"
#include "serial/ClockText.h"
#include "serial/TComPort.h"

#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>

using Fixture = PanelFixture;

namespace {

const QByteArray AlarmOn = "A;0;0;0;0;0;0;0;0;0;1;0;0;0;0;\r\n";

QList<QLabel *> captions(const TQuarvel &form)
{
    return {form.lblLed1, form.lblLed2, form.lblLed3, form.lblLed5};
}

// Where a widget is in the window.
QRect inWindow(const QWidget *w, const QWidget *window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

QColor paintedAt(QWidget *w, QPoint at)
{
    return w->grab().toImage().pixelColor(at);
}

} // namespace

class TestLampStrips : public QObject
{
    Q_OBJECT

private slots:
    void besideEachCaption();
    void alarmShownSaidAndHovered();
    void clockStepMovesNothing_data();
    void clockStepMovesNothing();
    void noticeAndStripsBothReadable();
};

void TestLampStrips::besideEachCaption()
{
    Fixture f({.ownCom1 = false});
    TQuarvel &form = *f.form;
    const QList<LampStrip *> strips = form.lampStrips->strips();
    QCOMPARE(strips.size(), 4);
    for (int size : {0, 200}) {
        form.resize(TQuarvel::DesignSize + QSize(size, size / 2));
        QTRY_COMPARE(form.width(), TQuarvel::DesignSize.width() + size);
        for (qsizetype i = 0; i < strips.size(); ++i) {
            const QRect strip = inWindow(strips[i], &form);
            const QRect caption = inWindow(captions(form)[i], &form);
            QVERIFY(strip.left() > caption.right());
            QVERIFY(strip.center().y() >= caption.top() && strip.center().y() <= caption.bottom());
            // Up to the receive area's right edge, whatever the window's width.
            QCOMPARE(strip.right(), inWindow(form.mmInput, &form).right());
            QVERIFY(strips[i]->isVisible());
        }
    }
}

void TestLampStrips::alarmShownSaidAndHovered()
{
    Fixture f;
    f.openLink();
    LampStrip *alarm = f.form->lampStrips->strips()[0];
    LampStrip *motion = f.form->lampStrips->strips()[1];
    QVERIFY(f.pty.write(AlarmOn));
    QTRY_COMPARE(f.lamps(), QStringLiteral("1000"));

    QTRY_VERIFY(alarm->accessibleDescription().startsWith(QStringLiteral("1 Alarm: on since ")));
    QVERIFY(alarm->accessibleDescription().endsWith(QStringLiteral(", once in the last hour")));
    QCOMPARE(motion->accessibleDescription(), QStringLiteral("2 Shaker in motion: not on in the last hour"));
    // "now" is the right end, just inside the frame: red there, and nothing drawn an hour
    // back, before the panel ran.
    const QPoint now(alarm->width() - 2, alarm->height() / 2);
    QTRY_COMPARE(paintedAt(alarm, now), QColor(0xFF, 0x00, 0x00));
    QCOMPARE(paintedAt(motion, now), QColor(Qt::white));
    QCOMPARE(paintedAt(alarm, QPoint(2, alarm->height() / 2)), alarm->palette().color(QPalette::Window));

    // Hovering: the time and the state under the pointer.
    QHelpEvent hoverNow(QEvent::ToolTip, now, alarm->mapToGlobal(now));
    QApplication::sendEvent(alarm, &hoverNow);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().startsWith(QStringLiteral("1 Alarm · ")) && QToolTip::text().endsWith(QStringLiteral(" · on")),
             qPrintable(QToolTip::text()));
    QVERIFY(alarm->toolTipAt(3).endsWith(QStringLiteral(" · before the panel started")));
    QToolTip::hideText();
}

void TestLampStrips::clockStepMovesNothing_data()
{
    QTest::addColumn<qint64>("stepMs");
    QTest::newRow("wall clock set 1 h back") << qint64(-1) * 3600 * 1000;
    QTest::newRow("wall clock set 2 h forward") << qint64(2) * 3600 * 1000;
}

// The panel has run a minute when the clock is set: the strips keep that minute where it was,
// and their times of day follow the clock as it now runs.
void TestLampStrips::clockStepMovesNothing()
{
    QFETCH(qint64, stepMs);
    ClockStep clock;
    Fixture f;
    f.openLink();
    LampStrip *alarm = f.form->lampStrips->strips()[0];
    QVERIFY(f.pty.write(AlarmOn));
    QTRY_COMPARE(f.lamps(), QStringLiteral("1000"));
    const QPoint now(alarm->width() - 2, alarm->height() / 2);
    QTRY_COMPARE(paintedAt(alarm, now), QColor(0xFF, 0x00, 0x00));

    clock.pass(60 * 1000);
    clock.stepWall(stepMs);
    const QString clockNow = clockText(PanelClock::localNow());
    QCOMPARE(paintedAt(alarm, now), QColor(0xFF, 0x00, 0x00));
    // A minute of an hour, not the hour: nothing before the panel started.
    const QPoint twoMinutesBack(alarm->width() - 2 - 2 * alarm->width() / 60, alarm->height() / 2);
    QCOMPARE(paintedAt(alarm, twoMinutesBack), alarm->palette().color(QPalette::Window));
    QVERIFY(alarm->toolTipAt(twoMinutesBack.x()).endsWith(QStringLiteral(" · before the panel started")));
    const QString tip = alarm->toolTipAt(now.x());
    QVERIFY2(tip.endsWith(QStringLiteral(" · on")), qPrintable(tip));
    const QTime tipTime = QTime::fromString(tip.section(QStringLiteral(" · "), 1, 1), QStringLiteral("HH:mm:ss"));
    QVERIFY2(qAbs(tipTime.secsTo(QTime::fromString(clockNow, QStringLiteral("HH:mm:ss")))) <= 2,
             qPrintable(tip + QStringLiteral(" at ") + clockNow));
    const QString summary = f.form->lamps->history(0).summary(QStringLiteral("1 Alarm"), PanelClock::now());
    const QTime since = QTime::fromString(summary.section(QStringLiteral("on since "), 1).left(8), QStringLiteral("HH:mm:ss"));
    QVERIFY2(qAbs(since.secsTo(QTime::fromString(clockNow, QStringLiteral("HH:mm:ss"))) - 60) <= 2, qPrintable(summary));
}

void TestLampStrips::noticeAndStripsBothReadable()
{
    Fixture f;
    f.openLink();
    QVERIFY(f.pty.write(AlarmOn));
    QTRY_COMPARE(f.lamps(), QStringLiteral("1000"));
    f.pty.closeMaster(); // the device is unplugged: the notice comes
    QTRY_VERIFY(f.form->linkNotice->isVisible());

    const QRect notice = inWindow(f.form->linkNotice, f.form.get());
    QCOMPARE(notice.bottom(), 603); // where it was: level with the lamps, to the receive area's right edge
    QCOMPARE(notice.right(), 972);
    for (LampStrip *strip : f.form->lampStrips->strips()) {
        QVERIFY(strip->isVisible());
        QVERIFY(strip->width() >= 200);
        QVERIFY(!inWindow(strip, f.form.get()).intersects(notice));
    }
    // Every line of the notice in view: no text cut at its bottom.
    for (QLabel *label : f.form->linkNotice->findChildren<QLabel *>()) {
        const int needed = label->heightForWidth(label->width());
        QVERIFY2(needed <= label->height(), qPrintable(label->text()));
        QVERIFY(label->geometry().bottom() < f.form->linkNotice->height());
    }
    // The strips say the link went.
    QTRY_VERIFY(f.form->lampStrips->strips()[0]->accessibleDescription().endsWith(
        QStringLiteral("; now no link (closed or waiting)")));

    // Put away, the strips take the whole width again.
    f.form->linkNotice->dismiss();
    QCOMPARE(inWindow(f.form->lampStrips->strips()[0], f.form.get()).right(), 972);
}

QTEST_MAIN(TestLampStrips)
#include "tst_lampstrips.moc"
