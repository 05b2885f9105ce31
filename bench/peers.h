// What the benchmarks measure the backup run against: files of noise served as a Quor server
// serves them, one backup window with its run, and the download tools an operator would use
// instead, each run as its own process.
#pragma once

#include "backup/core/http_client.h"
#include "backup/run/backup_run.h"
#include "backup/windows/form1.h"
#include "testsupport/quor_folder.h"
#include "testsupport/test_program_folder.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// size bytes of noise, the same for the same seed.
QByteArray Noise(qsizetype size, int seed);

// count files of noise, listed, in a folder laid out as the Quor server's.
struct NoiseFiles {
    QuorFolder served;
    QStringList names;

    NoiseFiles(int count, qsizetype size);
};

// The one program folder of the benchmark, as on an operator's machine: every run's, so that
// what one run remembers another trusts.
const TestProgramFolder& BenchProgramFolder();

// One backup window, its run, and the program folder pointing at a server.
struct Backup {
    const TestProgramFolder& programFolder = BenchProgramFolder();
    QString destination;
    ombrix::Form1 form1;
    ombrix::HttpClient client;
    ombrix::BackupRun run{programFolder.path(), [this] { return destination; }, form1, client, {}};

    Backup(const QString& serverUrl, const QString& folder);
    // A click on "Salva", and the run it starts carried to its end.
    void runToEnd();
    // The seconds of runToEnd(), or -1 when the run did not end with every file saved.
    double seconds();
};

// The download tools an operator would use instead: each on one connection (one thread, one
// transfer) for the whole list, or as it comes (its default). None of them syncs anything.
// Disk is no tool but the disk's own limit: the same bytes written from memory, then synced.
enum class Peer { Curl, Wget2, Wget2Default, Wget, Rclone, RcloneDefault, Disk };

const char* PeerName(Peer peer);
// Seconds the peer takes for the whole list, or -1 when a file is missing afterwards.
double PeerSeconds(Peer peer, const QString& serverUrl, const QStringList& names,
                   const QString& scratch);
// Seconds to write count files of noise of size from memory into a new folder of scratch, sync
// them and read them back from the medium, as the run's files are: the disk's limit for the
// same bytes.
double DiskSeconds(int count, qsizetype size, const QString& scratch);

// The best of three rounds of each peer and of the run, taking turns, each saving into a new
// folder, over the files of names (each of size bytes) at serverUrl. Every timed part starts
// with nothing waiting to be written back to the disk, so that none pays for another's files.
struct Bests {
    std::vector<double> peers; // in the order given; -1 where a file was missing
    double ours = 0;
};
Bests BestOfThree(const std::vector<Peer>& peers, const QString& serverUrl,
                  const QStringList& names, qsizetype size);
