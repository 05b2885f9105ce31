// Swaps two names in one folder, again and again, as a member of the program's group can in
// its own folders: renameat2(RENAME_EXCHANGE) for the given seconds, or until killed. The
// package check races root's purge with it.
//
//   swap_names PATH_A PATH_B SECONDS
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: swap_names PATH_A PATH_B SECONDS\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(std::atoi(argv[3]));
    long swaps = 0;
    while (Clock::now() < until) {
        if (renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) != 0) {
            std::perror("swap_names: renameat2");
            return 1;
        }
        ++swaps;
    }
    std::printf("swap_names: %ld swaps\n", swaps);
    return 0;
}
