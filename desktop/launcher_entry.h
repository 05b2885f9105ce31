// A program's progress on its icon in the dock or task bar (KDE Plasma's task manager, GNOME's
// docks): the com.canonical.Unity.LauncherEntry Update signal on the session bus, for the
// program's desktop entry ("application://ombrix.desktop"), sent without waiting for the bus
// (desktop_bus.h). Without a session bus that answers, nothing.
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace shared {

class LauncherEntry {
  public:
    // desktopId: the desktop entry's name without ".desktop" ("ombrix").
    explicit LauncherEntry(const QString& desktopId);

    // The share done; its window tells it once a whole percent. The dock takes 0 to 1: a share
    // past the whole (a list whose entries outnumber its separators) shows as the whole, sent
    // once.
    void showProgress(double fraction);
    // The progress goes from the icon (progress-visible false), once.
    void clear();

  private:
    void send(const QVariantMap& properties);

    QString uri_;
    std::optional<double> shown_; // as last sent; nothing while none is shown
};

} // namespace shared
