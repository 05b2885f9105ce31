// The destination-folder window over a destination that holds every saved file: the time to
// list its few subfolders beside the time to read its listing at all.
#pragma once

// Makes a folder of `files` empty files and a few subfolders, then takes turns, three rounds:
// readdir in C (the floor), Form2's list (Subfolders, and Dir1 as the window loads it), and Qt's
// own listing with a folder filter. Prints Markdown rows.
void DestinationListing(int files);
