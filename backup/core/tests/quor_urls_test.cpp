/*
 * Tests for QuorUrls, which builds the list, clearing and upload URLs by joining the server text
 * with fixed paths, with no trimming and no merging of slashes. file() turns an entry's raw bytes
 * into a path under the upload folder, percent-encoding them so the server, decoding the path,
 * gets the same bytes back. The checks compare both parsed QUrl values and their encoded wire
 * form.
 */
#include "backup/core/quor_urls.h"
#include "backup/core/tests/qstring_print.h"

#include <gtest/gtest.h>

using namespace ombrix;

TEST(QuorUrls, AreBuiltByPlainConcatenation) {
    struct Case {
        QString server;
        QString upload, list, clearing;
    };
    // A trailing slash on the server gives a doubled slash, blanks are kept as they are, and an
    // empty server leaves bare paths.
    const Case cases[] = {
        {"http://127.0.0.1:8642", "http://127.0.0.1:8642/quor/img_upload/",
         "http://127.0.0.1:8642/quor/img_upload/quorbackup/quorbackuplog.sav",
         "http://127.0.0.1:8642/quor/backup/cancellacopie.php"},
        {"https://quor.example/", "https://quor.example//quor/img_upload/",
         "https://quor.example//quor/img_upload/quorbackup/quorbackuplog.sav",
         "https://quor.example//quor/backup/cancellacopie.php"},
        {" http://h/sito ", " http://h/sito /quor/img_upload/",
         " http://h/sito /quor/img_upload/quorbackup/quorbackuplog.sav",
         " http://h/sito /quor/backup/cancellacopie.php"},
        {"", "/quor/img_upload/", "/quor/img_upload/quorbackup/quorbackuplog.sav",
         "/quor/backup/cancellacopie.php"},
    };
    for (const Case& c : cases) {
        const QuorUrls urls(c.server);
        // The expected text is parsed with QUrl in tolerant mode, so both sides go through the
        // same parsing before the comparison.
        const auto url = [](const QString& text) { return QUrl(text, QUrl::TolerantMode); };
        EXPECT_EQ(urls.fileList(), url(c.list)) << c.server.toStdString();
        EXPECT_EQ(urls.clearing(), url(c.clearing)) << c.server.toStdString();
        // A blank before the scheme makes no URL of it: the client refuses whatever it gives.
        if (!c.server.startsWith(u' ')) {
            // Comparing encoded forms checks the bytes that go on the wire, not just the equality
            // of the two QUrl values.
            EXPECT_EQ(urls.file("ab.jpg").toEncoded(), url(c.upload + "ab.jpg").toEncoded())
                << c.server.toStdString();
        }
    }
}

TEST(QuorUrls, AFileIsTheEntrysOwnBytesAsOnePathPiece) {
    const QuorUrls urls("http://127.0.0.1:8642");
    const QByteArray upload = "http://127.0.0.1:8642/quor/img_upload/";
    struct Case {
        QByteArray entry; // the entry's bytes as the list gave them
        QByteArray wire;  // what goes after the upload folder on the wire
    };
    // The entry is taken as bytes, never as text already encoded: "50%20off" becomes %2520. '#',
    // '?', '+', '&', '=' and CR LF are escaped, and '/' is left as is.
    const Case cases[] = {
        {"foto.jpg", "foto.jpg"},
        {"foto vacanza.jpg", "foto%20vacanza.jpg"},
        {"n#1.jpg", "n%231.jpg"},
        {"chi?.jpg", "chi%3F.jpg"},
        {"100%.jpg", "100%25.jpg"},
        {"50%20off.jpg", "50%2520off.jpg"},
        {"caff\xC3\xA8.png", "caff%C3%A8.png"}, // a list in UTF-8
        {"caff\xE8.png", "caff%E8.png"},        // a list in Windows-1252
        {"sotto/file.txt", "sotto/file.txt"},
        {"a+b&c=d.txt", "a%2Bb%26c%3Dd.txt"},
        {"riga\r\n", "riga%0D%0A"},
    };
    for (const Case& c : cases) {
        const QUrl url = urls.file(c.entry);
        EXPECT_TRUE(url.isValid()) << c.entry.toStdString();
        EXPECT_EQ(url.toEncoded(), upload + c.wire) << c.entry.toStdString();
        // The server, decoding the path, finds the entry's bytes unchanged.
        const QByteArray path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        EXPECT_EQ(QByteArray::fromPercentEncoding(path), "/quor/img_upload/" + c.entry);
        // An escaped '#' or '?' never starts a fragment or a query.
        EXPECT_FALSE(url.hasFragment());
        EXPECT_FALSE(url.hasQuery());
    }
}

// These check the encoded wire form of the two fixed requests directly, with no parsing on the
// expected side.
TEST(QuorUrls, WireFormOfTheFixedRequests) {
    EXPECT_EQ(QuorUrls("http://h:1").fileList().toEncoded(),
              "http://h:1/quor/img_upload/quorbackup/quorbackuplog.sav");
    EXPECT_EQ(QuorUrls("http://h:1").clearing().toEncoded(),
              "http://h:1/quor/backup/cancellacopie.php");
    // The doubled slash of a trailing slash survives the conversion.
    EXPECT_EQ(QuorUrls("http://h:1/").clearing().toEncoded(),
              "http://h:1//quor/backup/cancellacopie.php");
    EXPECT_EQ(QuorUrls("http://h:1/").file("x").toEncoded(), "http://h:1//quor/img_upload/x");
}
