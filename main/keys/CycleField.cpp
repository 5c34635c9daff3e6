#include "CycleField.h"

#include "Keys.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

bool cycleFieldTakes(QChar c)
{
    return (c >= u'0' && c <= u'9') || c.unicode() == 8;
}

void CycleFieldFilter::install(QLineEdit *field, KeyPress keyPress)
{
    new CycleFieldFilter(field, std::move(keyPress));
}

CycleFieldFilter::CycleFieldFilter(QLineEdit *field, KeyPress keyPress)
    : ControlFilter(field), m_field(field), m_keyPress(std::move(keyPress))
{
}

bool CycleFieldFilter::filter(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (navigates(keyEvent) || !typesText(keyEvent))
            return false;
        const QString typed = keyEvent->text();
        const QString kept = this->kept(typed);
        if (kept == typed)
            return false;
        if (!kept.isEmpty()) { // one key that typed several characters, a dead key's say
            QKeyEvent keptEvent(QEvent::KeyPress, keyEvent->key(), keyEvent->modifiers(), kept);
            QCoreApplication::sendEvent(m_field, &keptEvent);
        }
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        // Nothing is composed in a digits-only field either: a text being composed would already
        // replace the field's selection before anything is typed. Committed text takes nothing
        // back, so a backspace in it is no character to type.
        const auto *input = static_cast<QInputMethodEvent *>(event);
        const QString kept = this->kept(input->commitString()).remove(QChar(8));
        if (input->preeditString().isEmpty() && kept == input->commitString())
            return false;
        if (!kept.isEmpty() || input->replacementLength() > 0) {
            QInputMethodEvent keptEvent;
            keptEvent.setCommitString(kept, input->replacementStart(), input->replacementLength());
            QCoreApplication::sendEvent(m_field, &keptEvent);
        }
        return true;
    }
    return false;
}

QString CycleFieldFilter::kept(const QString &typed) const
{
    QString kept;
    for (QChar c : typed) {
        m_keyPress(c);
        if (!c.isNull())
            kept += c;
    }
    return kept;
}
