// The places that the scripts driving the window with xdotool click (scripts/lib/panel-places.sh)
// against the window the form makes: each click lands on its control, and the receive area the
// scripts watch is the receive area. A change of the form that moves a control fails here
// until the scripts' list follows it.

#include "PanelWindow.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <utility>

namespace {

const QString Places = QStringLiteral(PANEL_PLACES_PATH);

// What the script prints, with xdotool standing in as a function that prints its arguments.
QString runPlaces(const QString &commands)
{
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                        QStringLiteral("xdotool() { echo \"$@\"; }; . \"$0\" && %1").arg(commands),
                                        Places});
    if (!bash.waitForFinished(30000) || bash.exitStatus() != QProcess::NormalExit || bash.exitCode() != 0)
        return QString();
    return QString::fromUtf8(bash.readAllStandardOutput()).trimmed();
}

// The control names the script knows: the labels of its case list.
QStringList placeNames()
{
    const QString out = runPlaces(QStringLiteral("declare -f panel_click"));
    QStringList names;
    static const QRegularExpression label(QStringLiteral("^\\s*([a-z-]+)\\)\\s*$"), QRegularExpression::MultilineOption);
    for (auto it = label.globalMatch(out); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// Each place of the script, and the control it clicks.
const QList<std::pair<QString, QString>> Controls{
    {"interface", "ActComPort1"}, {"output", "edtOutput"},       {"send", "btnSend"}, {"get-logdata", "chkbxLogdata"},
    {"save-logdata", "chkbxSaveLog"}, {"folder", "btnFile"}, {"input", "mmInput"},
};

} // namespace

class TestPanelPlaces : public QObject
{
    Q_OBJECT

private slots:
    void clickLandsOnControl_data();
    void clickLandsOnControl();
    void everyPlaceChecked();
    void receiveArea();
};

void TestPanelPlaces::clickLandsOnControl_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("control");
    for (const auto &[place, control] : Controls)
        QTest::newRow(qPrintable(place)) << place << control;
}

void TestPanelPlaces::clickLandsOnControl()
{
    QFETCH(QString, place);
    QFETCH(QString, control);
    PanelWindow panel;
    TQuarvel &form = *panel.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.size(), TQuarvel::DesignSize); // the scripts' window opens at its design size

    const QStringList click = runPlaces(QStringLiteral("panel_click WINDOW %1").arg(place)).split(QLatin1Char(' '));
    QCOMPARE(click.size(), 7); // mousemove --window WINDOW x y click 1
    const QPoint at(click[3].toInt(), click[4].toInt());
    auto *target = form.findChild<QWidget *>(control);
    QVERIFY2(target, qPrintable(control));
    QWidget *hit = form.childAt(at);
    QVERIFY2(hit == target || target->isAncestorOf(hit),
             qPrintable(QStringLiteral("%1 clicks at %2,%3 on %4").arg(place).arg(at.x()).arg(at.y())
                            .arg(hit ? hit->objectName() : QStringLiteral("nothing"))));
}

void TestPanelPlaces::everyPlaceChecked()
{
    const QStringList names = placeNames();
    QVERIFY(!names.isEmpty());
    for (const QString &name : names) {
        const bool checked = std::any_of(Controls.cbegin(), Controls.cend(), [&](const auto &c) { return c.first == name; });
        QVERIFY2(checked, qPrintable(name + QStringLiteral(": a place not checked here")));
    }
}

void TestPanelPlaces::receiveArea()
{
    PanelWindow panel;
    TQuarvel &form = *panel.form;
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect area(form.mmInput->mapTo(&form, QPoint(0, 0)), form.mmInput->size());
    QCOMPARE(runPlaces(QStringLiteral("echo \"$panel_receive_area\"")),
             QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()));
}

QTEST_MAIN(TestPanelPlaces)
#include "tst_panelplaces.moc"
