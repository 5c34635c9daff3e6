#pragma once

// Collects command lines from whatever pieces the serial line delivers them in.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class LineAssembler
{
public:
    struct Line
    {
        QByteArray text;      // up to the LF, without it and without a CR before it
        bool overlong = false; // longer than the limit: text is empty, the line was dropped
    };

    explicit LineAssembler(qsizetype maxChars) : m_maxChars(maxChars) {}

    // Appends every line an LF in chunk completes.
    void feed(QByteArrayView chunk, QList<Line> &lines);

private:
    qsizetype m_maxChars;
    QByteArray m_pending;
    // Once a line has outgrown the limit its remaining bytes are thrown away as they come, so
    // noise on the line (a wrong baud rate) costs no memory.
    bool m_dropping = false;
};
