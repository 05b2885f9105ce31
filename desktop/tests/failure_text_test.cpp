// The phrasebook's words for a limit of time, in the singular where Italian wants it.
#include "desktop/failure_text.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {

// Builds a NothingFor failure whose amount is the idle limit in milliseconds and returns the
// phrasebook's whole message; the URL gives the message something to name.
std::string SaidFor(std::int64_t milliseconds) {
    shared::RequestFailure failure;
    failure.url = QUrl(QStringLiteral("http://quor.example.it/quor/img_upload/a.txt"));
    failure.outcome = shared::TransferOutcome::NothingFor;
    failure.amount = milliseconds;
    return shared::FailureText(failure).toStdString();
}

} // namespace

TEST(FailureText, ALimitOfTimeIsWordedInItsNumber) {
    const struct {
        std::int64_t milliseconds;
        const char* said;
    } cases[] = {
        {60'000, "nessun dato ricevuto per 60 secondi."},
        {1'000, "nessun dato ricevuto per 1 secondo."},
        {400, "nessun dato ricevuto per 400 millisecondi."},
        {1, "nessun dato ricevuto per 1 millisecondo."},
    };
    // Each row's words need only appear within the message: 1000 ms is expected as 1 secondo,
    // 60000 as 60 secondi, and 400 stays in milliseconds; a failing row prints the whole message.
    for (const auto& row : cases)
        EXPECT_NE(SaidFor(row.milliseconds).find(row.said), std::string::npos)
            << SaidFor(row.milliseconds);
}
