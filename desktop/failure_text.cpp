#include "desktop/failure_text.h"

#include "credentials/file_replace.h"
#include "credentials/system_error_cause.h"
#include "desktop/text_codec.h"

namespace shared {

namespace {

QString Reason(const std::error_code& error) {
    return QString::fromStdString(SystemErrorCause(error));
}

} // namespace

QString FailureText(const FileFailure& failure) {
    const QString file = FromPath(failure.file);
    switch (failure.cause) {
    case FileFailureCause::Missing:
        return QStringLiteral("File non trovato: %1").arg(file);
    case FileFailureCause::Unreadable:
        return QStringLiteral("Impossibile leggere il file %1: %2.")
            .arg(file, Reason(failure.error));
    case FileFailureCause::Damaged:
        return QStringLiteral("Il file %1 è vuoto o danneggiato: non contiene un dato valido.")
            .arg(file);
    case FileFailureCause::CannotWrite:
        return QStringLiteral("Impossibile scrivere il file %1: %2. Il contenuto precedente non è "
                              "stato modificato.")
            .arg(file, Reason(failure.error));
    case FileFailureCause::NotDurable:
        return QStringLiteral("Il file %1 è stato scritto, ma non è stato possibile renderlo "
                              "durevole: %2.")
            .arg(file, Reason(failure.error));
    case FileFailureCause::NotAFile:
        return QStringLiteral("Impossibile leggere il file %1: al suo posto c'è qualcosa che non "
                              "è un file (una pipe, un dispositivo o un socket).")
            .arg(file);
    case FileFailureCause::TooLarge:
        return QStringLiteral("Impossibile leggere il file %1: è troppo grande per essere un file "
                              "di dati (più di %2 byte).")
            .arg(file)
            .arg(kDataFileLimit);
    }
    return file;
}

} // namespace shared
