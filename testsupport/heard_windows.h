// What the accessibility tests ask of every window, as a screen reader gets it (atspi_reader.h).
#pragma once

#include "testsupport/atspi_reader.h"

#include <QStringList>
#include <QTest>

#include <memory>
#include <optional>

// The showing top-level window of this title, read until the bridge has it (at most 10 s).
inline std::optional<AtspiReader::Node> HeardWindow(AtspiReader& reader, const QString& title) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (const auto app = reader.application())
            for (const AtspiReader::Node& window : app->children)
                if (window.showing && window.name == title)
                    return window;
        QTest::qWait(100);
    }
    return std::nullopt;
}

// Each showing object a reader could not name: one that takes focus without a name or a label
// that has one, and a picture without a name; each as the bridge words its role.
inline QStringList Unnamed(const AtspiReader::Node& node) {
    QStringList unnamed;
    const bool labelled = !node.labelledBy.isEmpty() && !node.labelledBy.first().isEmpty();
    const bool picture = node.roleId == AtspiReader::kRoleImage;
    if (node.showing && (node.focusable || picture) && node.name.isEmpty() && !labelled)
        unnamed << node.role;
    for (const AtspiReader::Node& child : node.children)
        unnamed << Unnamed(child);
    return unnamed;
}

// The window of this title is heard whole: a frame of that name, with nothing in it unnamed.
inline void ExpectHeardWhole(AtspiReader& reader, const QString& title) {
    const std::optional<AtspiReader::Node> window = HeardWindow(reader, title);
    QVERIFY2(window, qPrintable(title));
    QCOMPARE(window->role, QStringLiteral("frame"));
    QCOMPARE(Unnamed(*window).join(u','), QString());
}

// A reader on the accessibility bus, or the test stops saying there is none.
inline std::unique_ptr<AtspiReader> ConnectedReader() {
    auto reader = std::make_unique<AtspiReader>();
    if (!reader->connected())
        qFatal("no accessibility bus on the session bus (org.a11y.Bus)");
    return reader;
}
