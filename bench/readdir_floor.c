/* The floor of listing a folder: every entry read with readdir, nothing else. Prints the
 * seconds it took and the processor seconds, or -1 when the folder cannot be read.
 *
 *   readdir_floor FOLDER */
#include <dirent.h>
#include <stdio.h>
#include <time.h>

static double Seconds(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (double)now.tv_sec + now.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const double start = Seconds(CLOCK_MONOTONIC), startCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    DIR* folder = opendir(argv[1]);
    if (!folder) {
        printf("-1 -1\n");
        return 1;
    }
    long entries = 0;
    while (readdir(folder))
        ++entries;
    closedir(folder);
    printf("%.6f %.6f %ld\n", Seconds(CLOCK_MONOTONIC) - start,
           Seconds(CLOCK_PROCESS_CPUTIME_ID) - startCpu, entries);
    return 0;
}
