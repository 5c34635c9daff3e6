// The program file as Windows reads it before and while it starts the panel: the manifest built
// into it (per-monitor DPI, long paths, started with the rights of whoever starts it, the
// common controls' current look, the Windows versions it was made for) and the version
// information Explorer shows in the file's properties. Read from the built file, as Windows
// reads it: a resource that is missing or misspelt is ignored by Windows without a word.

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QXmlStreamReader>

#include <windows.h>

namespace {

// One element of the manifest: its local name, text and attributes.
struct Element
{
    QString name;
    QString text;
    QXmlStreamAttributes attributes;
};

} // namespace

class TestProgramFileWin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void manifest_data();
    void manifest();
    void versionInformation_data();
    void versionInformation();

private:
    QString m_program;
    QList<Element> m_manifest;
};

void TestProgramFileWin::initTestCase()
{
    m_program = QDir::toNativeSeparators(QStringLiteral("Z:") + QStringLiteral(PROGRAM_PATH));
    QVERIFY2(QFileInfo::exists(m_program), qPrintable(m_program));
    const HMODULE module = ::LoadLibraryExW(reinterpret_cast<const wchar_t *>(m_program.utf16()), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY2(module, qPrintable(QStringLiteral("LoadLibraryEx: Error %1").arg(::GetLastError())));
    // 1 is the manifest the loader reads as it creates the process.
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    QByteArray manifest;
    if (found) {
        const HGLOBAL loaded = ::LoadResource(module, found);
        manifest = QByteArray(static_cast<const char *>(::LockResource(loaded)), qsizetype(::SizeofResource(module, found)));
    }
    ::FreeLibrary(module);
    QVERIFY2(!manifest.isEmpty(), "the program file has no manifest");

    QXmlStreamReader xml(manifest);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement())
            m_manifest.append({xml.name().toString(), QString(), xml.attributes()});
        else if (xml.isCharacters() && !xml.isWhitespace() && !m_manifest.isEmpty())
            m_manifest.last().text += xml.text().toString().trimmed();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
}

void TestProgramFileWin::manifest_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("having"); // "attribute=value" that picks the element; empty: any
    QTest::addColumn<QString>("attribute"); // empty: the element's text
    QTest::addColumn<QString>("expected");
    QTest::newRow("sharp on every monitor at its own scale")
        << "dpiAwareness" << "" << "" << "PerMonitorV2, PerMonitor";
    QTest::newRow("per monitor also where only the older setting is read") << "dpiAware" << "" << "" << "true/pm";
    QTest::newRow("paths over 260 characters") << "longPathAware" << "" << "" << "true";
    QTest::newRow("never asks for an administrator") << "requestedExecutionLevel" << "" << "level" << "asInvoker";
    QTest::newRow("no access to other programs' windows") << "requestedExecutionLevel" << "" << "uiAccess" << "false";
    QTest::newRow("made for Windows 10 and 11")
        << "supportedOS" << "" << "Id" << "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}";
    const QString controls = QStringLiteral("name=Microsoft.Windows.Common-Controls");
    QTest::newRow("common controls 6") << "assemblyIdentity" << controls << "version" << "6.0.0.0";
    QTest::newRow("common controls signed by Microsoft")
        << "assemblyIdentity" << controls << "publicKeyToken" << "6595b64144ccf1df";
    QTest::newRow("the panel itself, 64-bit")
        << "assemblyIdentity" << "name=Quarvel.Quarvel-Control" << "processorArchitecture" << "amd64";
    QTest::newRow("the panel itself, its version")
        << "assemblyIdentity" << "name=Quarvel.Quarvel-Control" << "version" << PROJECT_VERSION ".0";
}

void TestProgramFileWin::manifest()
{
    QFETCH(QString, element);
    QFETCH(QString, having);
    QFETCH(QString, attribute);
    QFETCH(QString, expected);
    const QStringList pick = having.split(QLatin1Char('='));
    QStringList found;
    for (const Element &e : std::as_const(m_manifest)) {
        if (e.name != element || (pick.size() == 2 && e.attributes.value(pick[0]) != pick[1]))
            continue;
        found << (attribute.isEmpty() ? e.text : e.attributes.value(attribute).toString());
    }
    QCOMPARE(found, QStringList{expected});
}

void TestProgramFileWin::versionInformation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("product") << "ProductName" << "Quarvel-Control";
    QTest::newRow("version") << "ProductVersion" << PROJECT_VERSION;
    QTest::newRow("file version") << "FileVersion" << PROJECT_VERSION;
    QTest::newRow("company") << "CompanyName" << "Quarvel";
    QTest::newRow("copyright") << "LegalCopyright" << QStringLiteral("Copyright \u00A9 2026 Quarvel. All rights reserved.");
}

void TestProgramFileWin::versionInformation()
{
    QFETCH(QString, name);
    const auto *path = reinterpret_cast<const wchar_t *>(m_program.utf16());
    const DWORD size = ::GetFileVersionInfoSizeW(path, nullptr);
    QVERIFY2(size > 0, "the program file has no version information");
    QByteArray info(qsizetype(size), Qt::Uninitialized);
    QVERIFY(::GetFileVersionInfoW(path, 0, size, info.data()));
    const QString key = QStringLiteral("\\StringFileInfo\\040904B0\\") + name;
    void *value = nullptr;
    UINT length = 0;
    QVERIFY2(::VerQueryValueW(info.constData(), reinterpret_cast<const wchar_t *>(key.utf16()), &value, &length),
             qPrintable(name + QStringLiteral(" is not in the version information")));
    // length counts the terminating null
    QTEST(QString::fromWCharArray(static_cast<const wchar_t *>(value), int(length ? length - 1 : 0)), "expected");
}

QTEST_GUILESS_MAIN(TestProgramFileWin)
#include "tst_programfile_win.moc"
