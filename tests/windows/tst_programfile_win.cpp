// The program file as Windows reads it before and while it starts the panel: the manifest built
// into it (per-monitor DPI, long paths, started with the rights of whoever starts it, the
// common controls' current look, the Windows versions it was made for) and the version
// information Explorer shows in the file's properties; the message table Event Viewer reads
// the panel's events with; the icon's sizes; the header's flags. Read from the built file, as
// Windows reads it: a resource that is missing or misspelt is ignored by Windows without a word.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>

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
    void eventMessage();
    void iconSizes();
    void terminalServerAware();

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

// Event Viewer shows an event of the source "Quarvel-Control" by formatting its message from the
// source's message file (the installer names this program file) with the event's strings: the
// panel's one message must give the event's text as it is.
void TestProgramFileWin::eventMessage()
{
    const HMODULE module = ::LoadLibraryExW(reinterpret_cast<const wchar_t *>(m_program.utf16()), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(module);
    const wchar_t text[] = L"COM6: link back after 4 s";
    const DWORD_PTR strings[] = {reinterpret_cast<DWORD_PTR>(text)};
    wchar_t formatted[256] = {};
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, 1,
                                          MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), formatted, 256,
                                          reinterpret_cast<va_list *>(const_cast<DWORD_PTR *>(strings)));
    const DWORD error = ::GetLastError();
    ::FreeLibrary(module);
    QVERIFY2(length, qPrintable(QStringLiteral("FormatMessage: Error %1").arg(error)));
    QCOMPARE(QString::fromWCharArray(formatted, int(length)).trimmed(), QString::fromWCharArray(text));
}

// Explorer, the taskbar and the Start menu pick the icon size nearest the one they draw, at
// 100 % to 200 % scaling: 16, 20, 24, 32, 40, 48 and 64 px, and 256 px for large icons, which
// Windows takes as PNG (as a bitmap it would be a quarter of a megabyte).
void TestProgramFileWin::iconSizes()
{
    const HMODULE module = ::LoadLibraryExW(reinterpret_cast<const wchar_t *>(m_program.utf16()), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(module);
    auto resource = [module](const wchar_t *name, const wchar_t *type) {
        const HRSRC found = ::FindResourceW(module, name, type);
        if (!found)
            return QByteArray();
        return QByteArray(static_cast<const char *>(::LockResource(::LoadResource(module, found))),
                          qsizetype(::SizeofResource(module, found)));
    };
    // The group (GRPICONDIR): a 6-byte head, then 14 bytes for each image, with its width (0 for
    // 256), and at 12 its image's resource number.
    const QByteArray group = resource(L"IDI_ICON1", MAKEINTRESOURCEW(14));
    QVERIFY2(group.size() >= 6, "the program file has no icon IDI_ICON1");
    const int count = quint8(group.at(4)) | quint8(group.at(5)) << 8;
    QList<int> sizes;
    QByteArray large;
    for (int i = 0; i < count && 6 + 14 * i + 14 <= group.size(); ++i) {
        const char *entry = group.constData() + 6 + 14 * i;
        const int width = quint8(entry[0]) ? quint8(entry[0]) : 256;
        sizes << width;
        if (width == 256)
            large = resource(MAKEINTRESOURCEW(quint8(entry[12]) | quint8(entry[13]) << 8), MAKEINTRESOURCEW(3));
    }
    ::FreeLibrary(module);
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, QList<int>({16, 20, 24, 32, 40, 48, 64, 256}));
    QVERIFY2(large.startsWith("\x89PNG"), "the 256 px image is not a PNG");
}

// Terminal-server aware (IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE in the optional header):
// on a Remote Desktop session host Windows gives the panel the real system folders and settings.
void TestProgramFileWin::terminalServerAware()
{
    QFile file(m_program);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(4096);
    QVERIFY(head.startsWith("MZ"));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(head.constData());
    QVERIFY(dos->e_lfanew > 0 && qsizetype(dos->e_lfanew + sizeof(IMAGE_NT_HEADERS64)) <= head.size());
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(head.constData() + dos->e_lfanew);
    QVERIFY(nt->OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE);
}

QTEST_GUILESS_MAIN(TestProgramFileWin)
#include "tst_programfile_win.moc"
