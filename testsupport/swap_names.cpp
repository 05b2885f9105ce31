// Swaps pairs of names, again and again, as a member of the program's group can in its own
// folders: renameat2(RENAME_EXCHANGE) on each pair in turn, for the given seconds or until
// killed. The package check races root's purge with it.
//
//   swap_names SECONDS PATH_A PATH_B [PATH_A PATH_B …]
#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: swap_names SECONDS PATH_A PATH_B [PATH_A PATH_B …]\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    long swaps = 0;
    while (Clock::now() < until) {
        for (int pair = 2; pair + 1 < argc; pair += 2) {
            if (renameat2(AT_FDCWD, argv[pair], AT_FDCWD, argv[pair + 1], RENAME_EXCHANGE) != 0) {
                std::perror("swap_names: renameat2");
                return 1;
            }
            ++swaps;
        }
    }
    std::printf("swap_names: %ld swaps\n", swaps);
    return 0;
}
