/* The floor of a run over saved entries: one fstatat of each entry's name from the destination
 * folder opened once, and nothing else. Prints the seconds it took, or -1 when a name was not
 * found.
 *
 *   fstatat_floor FOLDER COUNT     (names IMG_0000000.jpg ... as the benchmark makes them) */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const long count = strtol(argv[2], NULL, 10);
    if (folder < 0 || count <= 0)
        return 2;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    long found = 0;
    char name[32];
    struct stat info;
    for (long i = 0; i < count; ++i) {
        snprintf(name, sizeof name, "IMG_%07ld.jpg", i);
        found += fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = (double)(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    printf("%.6f\n", found == count ? seconds : -1.0);
    close(folder);
    return 0;
}
