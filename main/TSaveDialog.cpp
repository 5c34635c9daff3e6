#include "TSaveDialog.h"

#include "FormLogic.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>

#include <memory>

namespace {

// The file patterns of one filter entry. "*.*" means every file, as operators know it, also
// those without a dot, which the pattern itself would leave out.
QStringList patternsOf(const QString &patterns)
{
    QStringList out = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &p : out) {
        p = p.trimmed();
        if (p == QLatin1String("*.*"))
            p = QStringLiteral("*");
    }
    return out;
}

} // namespace

bool TSaveDialog::Execute(const QString &proposedName)
{
    QStringList descriptions;
    QList<QStringList> patterns;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        descriptions << parts[i];
        patterns << patternsOf(parts[i + 1]);
    }

    QFileDialog dialog(m_owner, Title, dialogStartFolder(InitialDir, proposedName, folderForUnnamed()));
    dialog.setObjectName(QStringLiteral("svLogdata"));
    dialog.setOptions(systemDialog() ? QFileDialog::DontConfirmOverwrite
                                     : QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(descriptions);

    // (Only in Qt's own dialog; the system's dialog has its own ways, see the README.)
    // A filter only chooses which files are listed. Qt's dialog also gives the typed name the
    // filter's extension ("data.csv" becomes "data.*" under "Any file (*.*)"), and lists only
    // names with a dot under "*.*"; both are undone here. The name is taken as the choice
    // starts (the index changes before the dialog reacts) and put back after the dialog's own
    // handling, which runs first since it was connected first.
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    auto *nameEdit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *listed = dialog.findChild<QFileSystemModel *>();
    const auto listFor = [&](int index) {
        if (listed && index >= 0 && index < patterns.size())
            listed->setNameFilters(patterns[index]);
    };
    // Qt adds the suffix to a name without a dot; under a filter for every file it adds none.
    const auto suffixFor = [&dialog, patterns, this](int index) {
        const bool everyFile = index >= 0 && index < patterns.size() && patterns[index].contains(QStringLiteral("*"));
        dialog.setDefaultSuffix(everyFile ? QString() : DefaultExt);
    };
    if (types && nameEdit) {
        auto typedName = std::make_shared<QString>();
        QObject::connect(types, &QComboBox::currentIndexChanged, &dialog,
                         [nameEdit, typedName] { *typedName = nameEdit->text(); });
        QObject::connect(types, &QComboBox::activated, &dialog, [nameEdit, typedName, listFor](int index) {
            nameEdit->setText(*typedName);
            listFor(index);
        });
        QObject::connect(types, &QComboBox::currentIndexChanged, &dialog, suffixFor);
    }

    if (m_filterIndex < descriptions.size()) {
        dialog.selectNameFilter(descriptions[m_filterIndex]);
        listFor(m_filterIndex);
    }
    suffixFor(m_filterIndex);
    // The dialog splits a name into folder and file at Qt's own separator only.
    if (!proposedName.isEmpty())
        dialog.selectFile(QDir::fromNativeSeparators(proposedName));

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // In the system's own spelling: on Windows C:\Logs\shaker.csv, as every other program there
    // shows a path, in the File field and the status bar alike.
    FileName = QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath());
    m_filterIndex = std::max<qsizetype>(0, descriptions.indexOf(dialog.selectedNameFilter()));
    return true;
}
