// What a screen reader gets of this very program, read as Orca reads it: through the session's
// accessibility bus (org.a11y.Bus, Debian's at-spi-bus-launcher) from Qt's bridge. Every call
// is awaited on the test's event loop, the one the bridge answers on, within a bound.
//
// The program must run on a window system with the bridge on (QT_QPA_PLATFORM=xcb,
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1) and a session bus of the test's own
// (add_accessibility_test in the top CMakeLists.txt).
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class AtspiReader : public QObject {
    Q_OBJECT
  public:
    static constexpr uint kRoleAlert = 2;  // ATSPI_ROLE_ALERT
    static constexpr uint kRoleImage = 27; // ATSPI_ROLE_IMAGE: "graphic", as Qt words it

    struct Node {
        QString name;
        QString role;    // as the bridge words it: "frame", "push button", "progress bar"...
        uint roleId = 0; // AT-SPI's number for it, what Orca goes by (kRoleAlert...)
        QString description;
        bool showing = false;
        bool focusable = false;
        QStringList labelledBy; // the names of the objects that label it
        std::optional<double> value;
        std::optional<double> maximum;
        QList<Node> children;
    };

    AtspiReader();
    ~AtspiReader() override;
    bool connected() const { return connected_; }

    // This program's accessible tree, from its application object; none until the bridge has
    // registered it with the accessibility bus.
    std::optional<Node> application();
    // The first showing object of that role whose name or description holds text, anywhere in
    // the tree; none when there is none.
    static const Node* Find(const Node& tree, const QString& role, const QString& text = {});

    // From now on, each value change an object announces is heard, and the value it has when
    // asked is kept in valuesHeard, in the order of the changes; false when the registry does
    // not take the listener.
    bool hearValueChanges();
    QList<std::optional<double>> valuesHeard;
    // Every value heard of has been read.
    bool allValuesRead() const;

  private slots:
    void valueChanged(const QDBusMessage& signal);

  private:
    struct Ref {
        QString service;
        QString path;
    };
    std::optional<QDBusMessage> call(const Ref& object, const QString& interface,
                                     const QString& method, const QVariantList& args = {});
    std::optional<QVariant> property(const Ref& object, const QString& interface,
                                     const QString& name);
    std::optional<QString> nameOf(const Ref& object);
    Node read(const Ref& object, int depth);
    QList<Ref> children(const Ref& object);

    QDBusConnection bus_;
    bool connected_ = false;
};
