// Replaces the file named by its argument with the text "replaced": what a program does when
// it writes a data file, for a test that watches the calls from outside.
#include "shared/file_replace.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    return shared::ReplaceFile(argv[1], "replaced") ? 1 : 0; // a failure: nonzero
}
