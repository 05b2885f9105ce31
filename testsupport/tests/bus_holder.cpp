// Holds a TestBus and prints its address, then ends as it is told: "exit" ends at once without
// unwinding (as a QtTest program's -functions does), "wait" waits to be killed (60 s at most).
#include "testsupport/test_bus.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TestBus bus(TestBus::Kind::Session);
    std::printf("%s\n", qPrintable(bus.address()));
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "exit") == 0)
        std::exit(0);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}
