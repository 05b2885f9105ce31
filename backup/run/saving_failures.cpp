#include "backup/run/saving_failures.h"

#include "backup/run/entry_file.h"
#include "credentials/system_error_cause.h"

namespace ombrix {

using namespace shared;

namespace {

QString Cause(const std::error_code& error) {
    return QString::fromStdString(SystemErrorCause(error));
}

const QString kNothingWritten = QStringLiteral("Nessun file è stato scritto per questa voce.");

} // namespace

QString CannotWrite(const QString& localPath, const std::error_code& error) {
    return QStringLiteral("Impossibile scrivere il file %1: %2.").arg(localPath, Cause(error));
}

QString CannotMakeDurable(const QString& localPath, const std::error_code& error) {
    return QStringLiteral("Impossibile rendere durevole il file %1: %2.")
        .arg(localPath, Cause(error));
}

QString CannotMakeFolderDurable(const QString& folder, const std::error_code& error) {
    return QStringLiteral("Impossibile rendere durevoli i file salvati in %1: %2.")
        .arg(folder, Cause(error));
}

QString InvalidEntryName(const QString& entry) {
    return QStringLiteral("Nome di file non valido nell'elenco del server: \"%1\". %2")
        .arg(ShownText(entry), kNothingWritten);
}

QString EntryNameTooLong(const QString& entry) {
    return QStringLiteral("Nome di file troppo lungo nell'elenco del server: \"%1\". Nessun disco "
                          "può contenere un nome di file di oltre 255 byte o un percorso di "
                          "oltre 4.096 byte. %2")
        .arg(ShownText(entry), kNothingWritten);
}

QString LeadsOutOfTheFolder(const QString& entry) {
    return QStringLiteral("Nome di file non valido nell'elenco del server: \"%1\": la sua "
                          "cartella porta fuori dalla cartella di destinazione. %2")
        .arg(ShownText(entry), kNothingWritten);
}

QString FolderMovedMeanwhile(const QString& localPath) {
    return QStringLiteral("Il file %1 non è stato salvato: la sua cartella è stata spostata o "
                          "sostituita durante il salvataggio.")
        .arg(localPath);
}

QString CaseNotKept(const QString& localPath) {
    return QStringLiteral("Il file %1 non può essere salvato: la sua cartella non conserva le "
                          "maiuscole e le minuscole dei nomi, e non si può sapere se il file che "
                          "vi ha questo nome è quello dell'elenco o un altro che ne differisce "
                          "solo per le maiuscole. Scegliere un'altra cartella. %2")
        .arg(localPath, kNothingWritten);
}

QString FoldedOntoAnother(const QString& localPath, const QString& other) {
    return QStringLiteral("Il file %1 non può essere salvato: la sua cartella non distingue le "
                          "maiuscole dalle minuscole e contiene già il file \"%2\", che per essa "
                          "ha lo stesso nome. %3")
        .arg(localPath, other.isEmpty() ? QStringLiteral("…") : other, kNothingWritten);
}

} // namespace ombrix
