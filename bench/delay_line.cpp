/*
 * Runs the delay proxy as a child for the object's lifetime, reading the port it prints; url
 * points there on the loopback, and the destructor kills the child.
 */
#include "bench/delay_line.h"

DelayLine::DelayLine(quint16 upstream, const LineShape& shape) {
    // Each way gets half the round trip, in integer milliseconds: a 25 ms round trip delays each
    // way 12 ms.
    QStringList arguments{QString::number(upstream), QString::number(shape.roundTripMs / 2)};
    if (shape.megabitsPerSecond > 0)
        arguments << QString::number(shape.megabitsPerSecond)
                  << QString::number(shape.megabitsPerSecond);
    process_.start(QStringLiteral(DELAY_PROXY), arguments);
    // With no line within 5 seconds, port_ stays 0.
    if (process_.waitForReadyRead(5000))
        port_ = process_.readLine().trimmed().toUShort();
}

DelayLine::~DelayLine() {
    process_.kill();
    process_.waitForFinished();
}

QString DelayLine::url(bool https) const {
    return (https ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(port_);
}
