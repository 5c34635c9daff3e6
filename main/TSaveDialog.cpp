#include "TSaveDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

bool TSaveDialog::Execute(const QString &proposedName)
{
    QStringList descriptions;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        descriptions << parts[i];

    QFileDialog dialog(m_owner, Title, InitialDir);
    dialog.setObjectName(QStringLiteral("svLogdata"));
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(descriptions);
    if (m_filterIndex < descriptions.size())
        dialog.selectNameFilter(descriptions[m_filterIndex]);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
    m_filterIndex = std::max<qsizetype>(0, descriptions.indexOf(dialog.selectedNameFilter()));
    return true;
}
