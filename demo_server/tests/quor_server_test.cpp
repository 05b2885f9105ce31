// The demo server on its own, seen through a plain HTTP client.
#include "demo_server/quor_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace fs = std::filesystem;

class QuorServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device random;
        // A random suffix keeps concurrent runs from sharing a folder.
        folder_ = fs::temp_directory_path() / ("quor-server-test-" + std::to_string(random()));
        fs::create_directories(folder_ / "sotto");
        write("b.txt", "bee");
        write("a b.txt", "blank");
        write("caff\xC3\xA8.txt", "accent");
        // A file in a subfolder: served by path, left out of the list.
        write("sotto/dentro.txt", "inside");
    }
    void TearDown() override { fs::remove_all(folder_); }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }
    fs::path folder_;
};

TEST_F(QuorServerTest, ListsTheTopOfTheFolderSortedWithSeparators) {
    // The subfolder is missing from the list because only regular files are listed; the order is
    // the byte order of the names.
    EXPECT_EQ(QuorServer::ListOfFolder(folder_), "a b.txt######b.txt######caff\xC3\xA8.txt######");
}

TEST_F(QuorServerTest, ServesTheFolderWithItsKnobsAndLogsDecodedPaths) {
    QuorServer server(folder_);
    ASSERT_GT(server.start(0), 0);
    std::string big(100'000, 'x');
    // Written after start, which works because files are read at each request.
    write("big.bin", big);
    server.setDropHalfWay("big.bin");
    server.setListText("x######");
    server.setListStatus(503);
    httplib::Client client("127.0.0.1", server.port());

    auto list = client.Get(QuorServer::kListPath);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 503);
    EXPECT_EQ(list->body, "x######");

    auto inside = client.Get("/quor/img_upload/sotto/dentro.txt");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->body, "inside");
    auto blank = client.Get("/quor/img_upload/a%20b.txt");
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->body, "blank");
    // Decodes to "../quor-server-test", which keeps its leading ".." after normalization and is
    // refused before the disk is touched.
    auto escape = client.Get("/quor/img_upload/..%2Fquor-server-test");
    ASSERT_TRUE(escape);
    EXPECT_EQ(escape->status, 404);

    auto dropped = client.Get("/quor/img_upload/big.bin");
    // 100,000 bytes are announced but only 50,000 are sent.
    EXPECT_FALSE(dropped); // the client sees the connection end before the announced length

    EXPECT_EQ(server.countOf("/quor/img_upload/a b.txt"), 1);
    EXPECT_EQ(server.countOf(QuorServer::kListPath), 1);
    const auto log = server.requests();
    // The list, three file requests and the dropped one; the 404 is logged like any other request.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log.front().method, "GET");
    server.clearLog();
    EXPECT_TRUE(server.requests().empty());
}
