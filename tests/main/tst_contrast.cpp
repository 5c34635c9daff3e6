// Every text the panel paints stands out from what lies behind it by 4.5:1, and every control's
// outline (a check box's: its square) from the window by 3:1, under each installed Qt style:
// measured on the painted pixels, as an operator sees them.

#include "Contrast.h"
#include "ErrorBoxWatcher.h"
#include "main/lamps/TShape.h"
#include "main/Main.h"
#include "main/status/ErrorReport.h"
#include "main/TComComboBox.h"
#include "PanelFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>

namespace {

// Where a widget is painted in its window.
QRect inWindow(const QWidget *w, const QRect &rect)
{
    return rect.translated(w->mapTo(w->window(), QPoint(0, 0)));
}

QRect checkBoxIndicator(const QCheckBox *box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
}

// The part of a control that holds its text, in the control's coordinates.
QRect textArea(QWidget *w)
{
    if (qobject_cast<QLabel *>(w))
        return w->rect();
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    }
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        return memo->viewport()->geometry();
    return w->rect().adjusted(4, 4, -4, -4); // inside any frame
}

// The outline a control is seen by, in the control's coordinates.
QRect outlined(QWidget *w)
{
    if (auto *box = qobject_cast<QCheckBox *>(w))
        return checkBoxIndicator(box);
    return w->rect();
}

// Where the outline is looked for: the outermost pixels of the outlined rectangle; all of a
// lamp's box, whose circle is the only outline it draws.
QRegion outlinePixels(QWidget *w, int width)
{
    const QRect rect = outlined(w);
    return qobject_cast<TShape *>(w) ? QRegion(rect) : Contrast::band(rect, width);
}

QString describe(QRgb fore, QRgb back)
{
    return QStringLiteral("%1 on %2: %3:1")
        .arg(QColor(fore).name(), QColor(back).name())
        .arg(Contrast::ratio(fore, back), 0, 'f', 2);
}

// The panel under `style` as an operator finds it after a few steps: a text in every field,
// "com1" chosen, Save Logdata ticked with a name in File (no dialog; the status bar's right
// part warns that no file is chosen), Get Logdata left unticked.
std::unique_ptr<PanelFixture> panelUnder(const QString &style)
{
    QApplication::setStyle(QStyleFactory::create(style));
    auto f = std::make_unique<PanelFixture>(PanelFixture::Options{.extraPorts = {QStringLiteral("com2")}, .active = true});
    TQuarvel &form = *f->form;
    if (!QTest::qWaitForWindowActive(&form))
        qWarning("window not active");
    form.edtOutput->setText(QStringLiteral("GetLog"));
    form.edtLogfilename->setText(QStringLiteral("data"));
    form.mmInput->setPlainText(QStringLiteral("LOG;1;0;"));
    QTest::mouseClick(form.chkbxSaveLog, Qt::LeftButton, {}, checkBoxIndicator(form.chkbxSaveLog).center());
    return f;
}

void addStyleRows(const std::initializer_list<const char *> &names)
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("name");
    const QStringList styles = QStyleFactory::keys();
    QVERIFY(!styles.isEmpty());
    for (const QString &style : styles)
        for (const char *name : names)
            QTest::addRow("%s %s", qPrintable(style), name) << style << QString::fromLatin1(name);
}

// Text of at least 4.5:1 against the background it is painted on.
void checkText(const QImage &painted, const QString &what)
{
    const Contrast::Colours colours(painted);
    const QRgb background = colours.mostCommon();
    const QRgb text = colours.strongestAgainst(background);
    QVERIFY2(Contrast::ratio(text, background) >= 4.5, qPrintable(what + QLatin1String(": ") + describe(text, background)));
}

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT

private slots:
    // Each row sets the application's style before the window is made, as QT_STYLE_OVERRIDE
    // does at start; the next row's sets it anew, the last one's is put back.
    void initTestCase() { m_style = QApplication::style()->name(); }
    void cleanupTestCase() { QApplication::setStyle(QStyleFactory::create(m_style)); }

    void debianStylesInstalled();
    void text_data();
    void text();
    void listText_data();
    void listText();
    void outline_data();
    void outline();
    void tick_data();
    void tick();

private:
    QString m_style;
};

// The rows below cover the styles installed; these are the ones Debian ships, which the panel
// must stand up to (scripts/test installs adwaita-qt6).
void TestContrast::debianStylesInstalled()
{
    const QStringList installed = QStyleFactory::keys();
    for (const char *style : {"Fusion", "Windows", "Adwaita", "Adwaita-Dark"})
        QVERIFY2(installed.contains(QLatin1String(style)), style);
}

void TestContrast::text_data()
{
    addStyleRows({"lblInterface", "ActComPort1", "lblOutput", "edtOutput", "btnSend", "lblGetLogdata", "lblLogCycle",
                  "edtLogCyle", "lblLogCycleUnit", "Label1", "lblFile", "edtLogfilename", "lblInput", "mmInput",
                  "btnDeleteInput", "lblLed1", "lblLed2", "lblLed3", "lblLed5", "lblLinkState", "lblLogState"});
}

void TestContrast::text()
{
    QFETCH(QString, style);
    QFETCH(QString, name);
    const auto f = panelUnder(style);
    auto *w = f->form->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QTRY_VERIFY(w->width() > 0); // the status bar lays its parts out on its own time
    const QImage painted = f->form->grab(inWindow(w, textArea(w))).toImage();
    checkText(painted, name);
    // The window's light look, whatever the style's own colours.
    const QRgb background = Contrast::Colours(painted).mostCommon();
    QVERIFY2(Contrast::luminance(background) > 0.7, qPrintable(QColor(background).name()));
}

// The Interface list as it opens: the chosen port highlighted, the other plain.
void TestContrast::listText_data()
{
    addStyleRows({"com1", "com2"});
}

void TestContrast::listText()
{
    QFETCH(QString, style);
    QFETCH(QString, name);
    const auto f = panelUnder(style);
    TComComboBox *combo = f->form->ActComPort1;
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView *list = combo->view();
    QTRY_VERIFY(list->isVisible());
    const QModelIndex item = list->model()->index(combo->findText(name), 0);
    QVERIFY(item.isValid());
    QTRY_VERIFY(!list->visualRect(item).isEmpty());
    checkText(list->viewport()->grab(list->visualRect(item)).toImage(), name);
    QTest::keyClick(list, Qt::Key_Escape);
}

void TestContrast::outline_data()
{
    // chkbxLogdata is unticked, chkbxSaveLog ticked.
    addStyleRows({"ActComPort1", "edtOutput", "btnSend", "chkbxLogdata", "edtLogCyle", "chkbxSaveLog",
                  "edtLogfilename", "btnFile", "mmInput", "btnDeleteInput", "led1", "led2", "led3", "led4"});
}

// The control's outermost pixels against the window's just outside it.
void TestContrast::outline()
{
    QFETCH(QString, style);
    QFETCH(QString, name);
    const auto f = panelUnder(style);
    // An outline is measured where no text reaches it: the fields are emptied.
    for (QLineEdit *field : {f->form->edtOutput, f->form->edtLogfilename})
        field->clear();
    f->form->mmInput->clear();
    auto *w = f->form->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));

    constexpr int ring = 3;
    const QRect control = inWindow(w, outlined(w));
    const QRect around = control.adjusted(-ring, -ring, ring, ring);
    const QImage painted = f->form->grab(around).toImage();
    const QRect inside = control.translated(-around.topLeft());
    const QRgb window = Contrast::Colours(painted, QRegion(painted.rect()) - inside).mostCommon();
    const QRegion edge = outlinePixels(w, ring).translated(inside.topLeft() - outlined(w).topLeft());
    const QRgb outline = Contrast::Colours(painted, edge).strongestAgainst(window);
    QVERIFY2(Contrast::ratio(outline, window) >= 3, qPrintable(describe(outline, window)));
}

void TestContrast::tick_data()
{
    addStyleRows({"chkbxSaveLog"});
}

// A ticked box's mark against the square's own fill, inside its outline.
void TestContrast::tick()
{
    QFETCH(QString, style);
    QFETCH(QString, name);
    const auto f = panelUnder(style);
    auto *box = f->form->findChild<QCheckBox *>(name);
    QVERIFY(box && box->isChecked());
    const QRect square = inWindow(box, checkBoxIndicator(box)).adjusted(2, 2, -2, -2);
    const Contrast::Colours colours(f->form->grab(square).toImage());
    const QRgb fill = colours.mostCommon();
    const QRgb mark = colours.strongestAgainst(fill);
    QVERIFY2(Contrast::ratio(mark, fill) >= 3, qPrintable(describe(mark, fill)));
}

QUARVEL_TEST_MAIN(TestContrast)
#include "tst_contrast.moc"
