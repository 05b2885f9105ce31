// libcurl's transfers on the Qt event loop, several at a time, against a real local Quor
// server: each transfer gets its own verdict once, and one that stalls, or is taken off, holds
// up no other.
#include "backup/core/curl_event_bridge.h"
#include "backup/core/easy_handle.h"
#include "demo_server/quor_server.h"
#include "testsupport/await.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

using namespace ombrix;

namespace {

constexpr long kConnections = 4;

// One transfer of a served file: its own easy handle, the bytes received, its verdict.
class Transfer {
  public:
    explicit Transfer(const std::string& url) : easy_(NewEasyHandle()) {
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::received);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    }
    ~Transfer() { curl_easy_cleanup(easy_); }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    bool startOn(CurlEventBridge& bridge) {
        return bridge.start(easy_, [this](CURLcode code) {
            verdict = code;
            ++verdicts;
        });
    }
    CURL* easy() const { return easy_; }

    std::string body;
    std::optional<CURLcode> verdict;
    int verdicts = 0;

  private:
    static std::size_t received(char* data, std::size_t size, std::size_t count, void* self) {
        static_cast<Transfer*>(self)->body.append(data, size * count);
        return size * count;
    }

    CURL* easy_;
};

} // namespace

class CurlEventBridgeTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanup();
    void aStalledTransferHoldsUpNoOther();
    void transfersAtOnceEachGetTheirOwnVerdict();
    void aTransferInHandIsNotStartedTwice();

  private:
    std::string url(const std::string& name) const {
        return server_->baseUrl() + QuorServer::kUploadPrefix + name;
    }

    QTemporaryDir folder_;
    std::unique_ptr<QuorServer> server_;
};

void CurlEventBridgeTest::initTestCase() {
    QVERIFY(folder_.isValid());
    for (const char* name : {"lento.txt", "svelto.txt", "altro.txt"})
        std::ofstream(folder_.filePath(name).toStdString(), std::ios::binary)
            << std::string(4096, name[0]);
    server_ = std::make_unique<QuorServer>(folder_.path().toStdString());
    QVERIFY(server_->start(0) > 0);
}

void CurlEventBridgeTest::cleanup() {
    server_->clearEntryKnobs();
}

// A body that stalls after its headers and a slow one, started together: the slow one ends
// whole with its own verdict while the other waits; taken off, the stalled one never gets one.
void CurlEventBridgeTest::aStalledTransferHoldsUpNoOther() {
    server_->setStalledBody("lento.txt");
    server_->setSlowBody("altro.txt", std::chrono::milliseconds(20), 4);
    Transfer stalled(url("lento.txt")), going(url("altro.txt"));
    CurlEventBridge bridge(kConnections); // goes first, taking off whatever it still holds
    QVERIFY(stalled.startOn(bridge));
    QVERIFY(going.startOn(bridge));
    TurnUntil([&] { return going.verdict.has_value(); });
    QCOMPARE(going.verdict, CURLE_OK);
    QCOMPARE(going.body, std::string(4096, 'a'));
    QCOMPARE(stalled.verdicts, 0);
    bridge.cancel(stalled.easy());
    QTest::qWait(50); // the loop turns: nothing is told of the transfer taken off
    QCOMPARE(stalled.verdicts, 0);
    QVERIFY(stalled.body.empty());
}

// Several quick transfers at once, each to its end.
void CurlEventBridgeTest::transfersAtOnceEachGetTheirOwnVerdict() {
    Transfer first(url("svelto.txt")), second(url("altro.txt")), third(url("lento.txt"));
    CurlEventBridge bridge(kConnections);
    for (Transfer* transfer : {&first, &second, &third})
        QVERIFY(transfer->startOn(bridge));
    TurnUntil([&] { return first.verdicts && second.verdicts && third.verdicts; });
    QCOMPARE(first.body, std::string(4096, 's'));
    QCOMPARE(second.body, std::string(4096, 'a'));
    QCOMPARE(third.body, std::string(4096, 'l'));
    QCOMPARE(first.verdicts + second.verdicts + third.verdicts, 3);
    QCOMPARE(third.verdict, CURLE_OK);
}

void CurlEventBridgeTest::aTransferInHandIsNotStartedTwice() {
    server_->setSlowBody("lento.txt", std::chrono::milliseconds(40), 4);
    Transfer transfer(url("lento.txt"));
    CurlEventBridge bridge(kConnections);
    QVERIFY(transfer.startOn(bridge));
    QVERIFY(!transfer.startOn(bridge));
    TurnUntil([&] { return transfer.verdict.has_value(); });
    QCOMPARE(transfer.verdicts, 1);
    QCOMPARE(transfer.verdict, CURLE_OK);
}

QTEST_GUILESS_MAIN(CurlEventBridgeTest)
#include "curl_event_bridge_test.moc"
