/*
 * Reads this process's own accessible tree from the accessibility bus, as an assistive tool does
 * over D-Bus. The constructor asks the session bus for that bus's address and opens a named
 * connection to it. Each query goes through call(), which waits on the event loop within kBoundMs,
 * with property() and nameOf() built on it. application() finds this program among the registry's
 * children, read() walks its tree into Nodes and Find() searches them; hearValueChanges()
 * subscribes to value changes that valueChanged() records in order.
 */
#include "testsupport/atspi_reader.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <algorithm>

namespace {

constexpr int kBoundMs = 10'000; // a call the bridge does not answer within this is a failure
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
constexpr uint kRelationLabelledBy = 2;
constexpr uint kStateFocusable = 11;
constexpr uint kStateShowing = 25;

// Any answer other than a reply, the bound elapsing included, gives an empty address.
QString AccessibilityBusAddress() {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, kBoundMs);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString()
                                                      : QString();
}

// The state set is an array of 32-bit words, state n being bit n % 32 of word n / 32: state 25 is
// bit 25 of word 0, state 40 bit 8 of word 1. A state beyond the words sent counts as unset.
bool Has(const QList<uint>& states, uint state) {
    return state / 32 < static_cast<uint>(states.size()) &&
           (states[state / 32] >> (state % 32)) & 1;
}

// An a(so) of references.
template <typename Ref> QList<Ref> References(const QDBusArgument& array) {
    QList<Ref> refs;
    // Reads each (service, object path) structure in turn and leaves the argument just past the
    // array, which read() relies on when the array sits inside a larger structure.
    array.beginArray();
    while (!array.atEnd()) {
        Ref ref;
        QDBusObjectPath path;
        array.beginStructure();
        array >> ref.service >> path;
        array.endStructure();
        ref.path = path.path();
        refs.append(ref);
    }
    array.endArray();
    return refs;
}

} // namespace

// The connection is registered under the name reader, which the destructor uses to close it;
// connected() reports whether it came up.
AtspiReader::AtspiReader()
    : bus_(QDBusConnection::connectToBus(AccessibilityBusAddress(), QStringLiteral("reader"))) {
    connected_ = bus_.isConnected();
}

AtspiReader::~AtspiReader() {
    QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
}

std::optional<QDBusMessage> AtspiReader::call(const Ref& object, const QString& interface,
                                              const QString& method, const QVariantList& args) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(args);
    QDBusPendingCall pending = bus_.asyncCall(message, kBoundMs);
    while (!pending.isFinished()) // the bridge answers on this very loop
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const QDBusMessage reply = pending.reply();
    // An error or the bound elapsing gives none, so callers treat a refused method and an absent
    // interface alike.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply;
}

std::optional<QVariant> AtspiReader::property(const Ref& object, const QString& interface,
                                              const QString& name) {
    const auto reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"),
                            QStringLiteral("Get"), {interface, name});
    if (!reply)
        return std::nullopt;
    // Get answers with the value wrapped in a D-Bus variant, unwrapped here.
    return reply->arguments().value(0).value<QDBusVariant>().variant();
}

std::optional<QString> AtspiReader::nameOf(const Ref& object) {
    const auto name = property(object, QString::fromLatin1(kAccessible), QStringLiteral("Name"));
    return name ? std::optional(name->toString()) : std::nullopt;
}

QList<AtspiReader::Ref> AtspiReader::children(const Ref& object) {
    const auto reply =
        call(object, QString::fromLatin1(kAccessible), QStringLiteral("GetChildren"));
    if (!reply)
        return {};
    return References<Ref>(reply->arguments().value(0).value<QDBusArgument>());
}

std::optional<AtspiReader::Node> AtspiReader::application() {
    for (const Ref& app :
         children({QString::fromLatin1(kRegistry), QString::fromLatin1(kRootPath)})) {
        // The registry lists this reader's own connection as well; it is skipped, and the first
        // other application whose Name is this program's application name is read.
        if (app.service == bus_.baseService())
            continue;
        if (nameOf(app) == QCoreApplication::applicationName())
            return read(app, 0);
    }
    return std::nullopt;
}

// Each attribute is a separate call; one that fails leaves the Node's default: an empty text,
// false, or no value.
AtspiReader::Node AtspiReader::read(const Ref& object, int depth) {
    const QString accessible = QString::fromLatin1(kAccessible);
    Node node;
    node.name = nameOf(object).value_or(QString());
    node.description =
        property(object, accessible, QStringLiteral("Description")).value_or(QVariant()).toString();
    if (const auto role = call(object, accessible, QStringLiteral("GetRoleName")))
        node.role = role->arguments().value(0).toString();
    if (const auto role = call(object, accessible, QStringLiteral("GetRole")))
        node.roleId = role->arguments().value(0).toUInt();
    if (const auto state = call(object, accessible, QStringLiteral("GetState"))) {
        const auto states = qdbus_cast<QList<uint>>(state->arguments().value(0));
        node.showing = Has(states, kStateShowing);
        node.focusable = Has(states, kStateFocusable);
    }
    // The relation set is an array of (type, array of references) structures; only labelled-by
    // relations are kept, as the names of their targets.
    if (const auto relations = call(object, accessible, QStringLiteral("GetRelationSet"))) {
        const QDBusArgument set = relations->arguments().value(0).value<QDBusArgument>();
        set.beginArray();
        while (!set.atEnd()) {
            uint type = 0;
            set.beginStructure();
            set >> type;
            const QList<Ref> targets = References<Ref>(set);
            set.endStructure();
            if (type == kRelationLabelledBy)
                for (const Ref& target : targets)
                    node.labelledBy.append(nameOf(target).value_or(QString()));
        }
        set.endArray();
    }
    const QString value = QStringLiteral("org.a11y.atspi.Value");
    // These answer only for objects with the Value interface, so value and maximum stay empty for
    // the rest.
    if (const auto current = property(object, value, QStringLiteral("CurrentValue")))
        node.value = current->toDouble();
    if (const auto maximum = property(object, value, QStringLiteral("MaximumValue")))
        node.maximum = maximum->toDouble();
    // Depth stops at 12 below the application, so deeper objects are left out of the tree.
    if (depth < 12)
        for (const Ref& child : children(object))
            node.children.append(read(child, depth + 1));
    return node;
}

const AtspiReader::Node* AtspiReader::Find(const Node& tree, const QString& role,
                                           const QString& text) {
    // Depth-first, parent before children; a node that is not showing is never returned, but its
    // children are still searched.
    if (tree.showing && tree.role == role &&
        (tree.name.contains(text) || tree.description.contains(text)))
        return &tree;
    for (const Node& child : tree.children)
        if (const Node* found = Find(child, role, text))
            return found;
    return nullptr;
}

bool AtspiReader::hearValueChanges() {
    const Ref registry{QString::fromLatin1(kRegistry), QStringLiteral("/org/a11y/atspi/registry")};
    const QString event = QStringLiteral("object:property-change:accessible-value");
    // The one-argument RegisterEvent is tried first and the three-argument form only if the
    // registry refuses it; either one taken is enough.
    if (!call(registry, QString::fromLatin1(kRegistry), QStringLiteral("RegisterEvent"), {event}) &&
        !call(registry, QString::fromLatin1(kRegistry), QStringLiteral("RegisterEvent"),
              {event, QStringList(), QString()}))
        return false;
    // Empty service and path take PropertyChange signals from any object on the bus.
    return bus_.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                        QStringLiteral("PropertyChange"), this, SLOT(valueChanged(QDBusMessage)));
}

// The value is asked for without waiting here: each answer fills the change's own place, so
// that the order is the order of the changes.
void AtspiReader::valueChanged(const QDBusMessage& signal) {
    // Only accessible-value changes are kept; other property changes are ignored.
    if (signal.arguments().value(0).toString() != u"accessible-value")
        return;
    const qsizetype place = valuesHeard.size();
    valuesHeard.append(std::nullopt);
    QDBusMessage ask = QDBusMessage::createMethodCall(
        signal.service(), signal.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    ask.setArguments({QStringLiteral("org.a11y.atspi.Value"), QStringLiteral("CurrentValue")});
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, kBoundMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, place, watcher] {
        const QDBusMessage reply = watcher->reply();
        // A failed Get leaves its place empty, and then allValuesRead stays false.
        if (reply.type() == QDBusMessage::ReplyMessage)
            valuesHeard[place] =
                reply.arguments().value(0).value<QDBusVariant>().variant().toDouble();
        // The watcher is deleted later, not here, since its own finished signal is being handled.
        watcher->deleteLater();
    });
}

bool AtspiReader::allValuesRead() const {
    // With no change heard yet the list is empty and this holds.
    return std::ranges::all_of(valuesHeard, [](const auto& value) { return value.has_value(); });
}
