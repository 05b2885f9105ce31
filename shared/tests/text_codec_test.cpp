#include "shared/text_codec.h"

#include <QFile>

#include <gtest/gtest.h>

// A name reaches the file system as the system's own conversion makes it, whatever shortcut
// a plain ASCII name takes; and comes back unchanged.
TEST(TextCodec, NativeBytesAreTheSystemsAndComeBack) {
    const QString names[] = {
        QString(),
        QStringLiteral("IMG_0000001.jpg"),
        QStringLiteral("sub/a b#c%.txt"),
        QString::fromUtf16(u"\x7f\x01 controls"),
        QString::fromUtf16(u"caff\u00e8.png"),
        QString::fromUtf16(u"\u20ac \u201cvirgolette\u201d"),
        QString::fromUtf16(u"\U0001F600.jpg"),
    };
    QByteArray reused("a longer name than any of these, left from an earlier entry");
    for (const QString& name : names) {
        EXPECT_EQ(shared::NativeBytes(name), QFile::encodeName(name)) << name.toStdString();
        EXPECT_EQ(shared::FromNativeBytes(shared::NativeBytes(name)), name) << name.toStdString();
        shared::NativeBytesInto(name, reused); // nothing of the name before stays
        EXPECT_EQ(reused, QFile::encodeName(name)) << name.toStdString();
    }
}
