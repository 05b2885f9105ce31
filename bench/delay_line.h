// The delay proxy (delay_proxy.cpp) in a process of its own, in front of a local port, while
// the object lives: a line of a real network, with a round trip and, if given, a rate.
#pragma once

#include <QProcess>
#include <QString>

struct LineShape {
    int roundTripMs = 20;
    double megabitsPerSecond = 0; // each way; 0: no limit but the loopback's
    double roundTrip() const { return roundTripMs / 1000.0; }
};

class DelayLine {
  public:
    DelayLine(quint16 upstream, const LineShape& shape);
    ~DelayLine();
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    quint16 port() const { return port_; }
    QString url(bool https) const;

  private:
    QProcess process_;
    quint16 port_ = 0;
};
