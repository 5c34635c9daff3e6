#include "LogControl.h"

#include "FormLogic.h"
#include "logfile/LogWriter.h"
#include "serial/PanelClock.h"
#include "TSaveDialog.h"

#include <algorithm>

LogControl::LogControl(LogWriter &writer, const TSaveDialog &dialog) : m_writer(writer), m_dialog(dialog)
{
    m_figuresShown.setSingleShot(true);
    m_figuresShown.setInterval(FiguresShownMs);
    QObject::connect(&m_figuresShown, &QTimer::timeout, [this] { showFigures(); });
    // Records that waited for a file in use by another program, written or lost in between;
    // a flush that failed.
    m_writer.stateChanged = [this] { showState(); };
}

void LogControl::received(const QList<LineFormat::RxText> &texts)
{
    const QString &fileName = m_dialog.FileName;
    const bool hasFile = !namesNoFile(fileName);
    const bool logging = m_ticked && hasFile;
    // No box here: a modal box per record would pile up while the device keeps sending. The
    // status bar says what is wrong until a record gets through again.
    const QString before = m_writer.stateText();
    m_writer.write(logging ? fileName : QString(), texts);
    if (!logging) {
        // A long record's begun line that could not be taken back when logging stopped.
        if (m_writer.stateText() != before)
            show(hasFile);
        return;
    }
    m_figures.logged(std::count_if(texts.cbegin(), texts.cend(), [](const auto &t) { return t.endedByLf; }),
                     PanelClock::wallMs());
    if (!m_writer.stateText().isEmpty()) {
        show(hasFile);
        return;
    }
    if (m_figuresShown.isActive())
        return; // the timer shows these with the rest of the interval's
    // A record after a quiet spell shows at once, and nothing is due after it: at one record a
    // second a timer that showed the same figures again would wake the panel once more per record.
    const qint64 sinceShown = PanelClock::steadyMs() - m_figuresShownAt;
    if (sinceShown >= FiguresShownMs)
        showFigures();
    else
        m_figuresShown.start(int(std::clamp<qint64>(FiguresShownMs - sinceShown, 1, FiguresShownMs)));
}

void LogControl::showFigures()
{
    m_figuresShownAt = PanelClock::steadyMs();
    showState();
}

void LogControl::saveLogToggled(bool on)
{
    m_ticked = on;
    m_writer.forget();
    const QString &fileName = m_dialog.FileName;
    const bool hasFile = !namesNoFile(fileName);
    if (on && hasFile)
        m_writer.touch(fileName);
    m_figures = {};
    show(hasFile);
}

void LogControl::fileChosen()
{
    m_writer.forget();
    m_writer.touch(m_dialog.FileName);
    m_figures = {};
}

bool LogControl::tickedWithoutFile() const
{
    return m_ticked && namesNoFile(m_dialog.FileName);
}

void LogControl::setUpDialog(TSaveDialog &dialog, const QString &title)
{
    dialog.Title = title;
    dialog.Filter = QStringLiteral("CSV Logdaten (*.csv)|*.csv|Any file (*.*)|*.*");
    dialog.DefaultExt = QStringLiteral("csv");
}

LoggingPart LogControl::state() const
{
    return stateFor(!namesNoFile(m_dialog.FileName));
}

void LogControl::showState()
{
    show(!namesNoFile(m_dialog.FileName));
}

void LogControl::show(bool hasFile)
{
    if (shown)
        shown(stateFor(hasFile));
}

LoggingPart LogControl::stateFor(bool hasFile) const
{
    if (m_ticked && !hasFile) {
        const QString noFile = QStringLiteral("Save Logdata is on, but no log file is chosen: use the folder button");
        return {{noFile, QString()}, noFile};
    }
    const QString failure = m_writer.stateText();
    if (!failure.isEmpty() || !m_ticked)
        return {{failure, m_dialog.FileName}, failure};
    // Nothing in the way: the part says where the records go and how many went there.
    return loggingPart(m_dialog.FileName, m_figures);
}
