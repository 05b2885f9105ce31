/*
 * Turns each failure record and run note into one Italian sentence for the operator. The public
 * FailureText overloads switch on a cause and fill a template, and the Failure variant is sent to
 * the matching overload with std::visit. The helpers in the unnamed namespaces word the lower
 * layers: SystemCause for error codes, TransferCause for a transfer's outcome (with FixedCause for
 * outcomes that use none of the failure's fields), CertificateProblem for TLS verification codes,
 * and DurationText and TriesText for amounts. Causes come without a final full stop, so callers
 * can append the tries and close the sentence themselves.
 */
#include "desktop/failure_text.h"

#include "shared/file_replace.h"
#include "shared/text_codec.h"

#include <QLocale>

#include <cerrno>
#include <optional>

namespace shared {

namespace {

// A count as Italian writes it: 4.096.
QString Italian(int number) {
    // The locale is fixed rather than taken from the system, so the grouping stays Italian on any
    // machine.
    return QLocale(QLocale::Italian).toString(number);
}

// Why the system refused a file operation, without a final full stop; the caller names the
// file.
QString SystemCause(const std::error_code& error) {
    // An empty error_code still gets a cause, so a failure recorded without an error never shows
    // an empty reason after the colon.
    if (!error)
        return QStringLiteral("errore sconosciuto");
    // Codes from other categories are not errno numbers, and the switch below would misread them,
    // so they keep their own message text.
    if (error.category() != std::generic_category() && error.category() != std::system_category())
        return QString::fromStdString(error.message());
    // The cases are errno values; codes that share a remedy share a phrase, such as EACCES with
    // EPERM and EMFILE with ENFILE.
    switch (error.value()) {
    case ENOENT:
        return QStringLiteral("la cartella che lo contiene non esiste");
    case ENOTDIR:
        return QStringLiteral("una parte del percorso non è una cartella");
    case EACCES:
    case EPERM:
        return QStringLiteral("il file è di sola lettura o l'accesso è negato");
    case EROFS:
        return QStringLiteral("il disco è di sola lettura");
    case EISDIR:
        return QStringLiteral("al suo posto c'è una cartella");
    case EEXIST:
        return QStringLiteral("esiste già un file con questo nome");
    case ENOSPC:
        return QStringLiteral("spazio esaurito sul disco");
    case EDQUOT:
        return QStringLiteral("spazio esaurito sul disco (quota dell'utente)");
    case EFBIG:
        return QStringLiteral("il file supera la dimensione consentita");
    case ENAMETOOLONG:
        return QStringLiteral("il nome è troppo lungo");
    case ELOOP:
        return QStringLiteral("troppi collegamenti simbolici nel percorso");
    case EIO:
        return QStringLiteral("errore di lettura o scrittura sul disco");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("troppi file aperti");
    case EINVAL:
    case EOPNOTSUPP:
        return QStringLiteral("operazione non ammessa su questo disco");
    default:
        // Any errno not listed keeps only its bare number, so the operator still has something to
        // look up.
        return QStringLiteral("errore di sistema %1").arg(error.value());
    }
}

// The TLS library's verification results that an operator can act on.
QString CertificateProblem(long check) {
    // Each text starts with ": " so the caller can append it directly after its own phrase; an
    // unlisted code gives an empty string, leaving only the general untrusted sentence.
    switch (check) {
    case 9: // X509_V_ERR_CERT_NOT_YET_VALID
        return QStringLiteral(": il certificato non è ancora valido");
    case 10: // X509_V_ERR_CERT_HAS_EXPIRED
        return QStringLiteral(": il certificato è scaduto");
    case 18: // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
    case 19: // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
        return QStringLiteral(": il certificato è autofirmato");
    case 2:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 20: // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21: // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
        return QStringLiteral(": il certificato è firmato da un'autorità sconosciuta");
    case 62: // X509_V_ERR_HOSTNAME_MISMATCH
        return QStringLiteral(": il certificato non è intestato a questo server");
    default:
        return QString();
    }
}

QString DurationText(std::int64_t milliseconds) {
    // Whole seconds are told in seconds and anything else in milliseconds: 3000 gives "3 secondi",
    // 1000 gives "1 secondo", 1500 gives "1500 millisecondi". Zero also divides evenly and becomes
    // "0 secondi".
    if (milliseconds % 1000 == 0) {
        const std::int64_t seconds = milliseconds / 1000;
        return seconds == 1 ? QStringLiteral("1 secondo")
                            : QStringLiteral("%1 secondi").arg(seconds);
    }
    return milliseconds == 1 ? QStringLiteral("1 millisecondo")
                             : QStringLiteral("%1 millisecondi").arg(milliseconds);
}

// How many times a request went out, when it went out more than once.
QString TriesText(int tries) {
    // Empty for 0 or 1 tries. From 2 on it begins with a space so it can follow the cause
    // directly, e.g. 3 gives " (dopo 3 tentativi)".
    return tries > 1 ? QStringLiteral(" (dopo %1 tentativi)").arg(tries) : QString();
}

// The causes that are told with nothing of the failure's own; none for the others.
std::optional<QString> FixedCause(TransferOutcome outcome) {
    // Returning nullopt for every other outcome leaves TransferCause to handle the outcomes that
    // carry amounts or details.
    switch (outcome) {
    case TransferOutcome::NotHttp:
        return QStringLiteral("l'indirizzo deve cominciare con http:// o https://");
    case TransferOutcome::BadAddress:
        return QStringLiteral("l'indirizzo non è valido");
    case TransferOutcome::ProxyNotFound:
        return QStringLiteral("proxy non trovato");
    case TransferOutcome::HostNotFound:
        return QStringLiteral("server non trovato");
    case TransferOutcome::Refused:
        return QStringLiteral("connessione rifiutata o server irraggiungibile");
    case TransferOutcome::TimedOut:
        return QStringLiteral("tempo scaduto");
    case TransferOutcome::NothingReceived:
        return QStringLiteral("connessione interrotta dal server senza alcuna risposta");
    case TransferOutcome::Dropped:
        return QStringLiteral("connessione interrotta");
    case TransferOutcome::StreamCut:
        return QStringLiteral(
            "flusso HTTP/2 interrotto dal server prima della fine della risposta");
    case TransferOutcome::BadReply:
        return QStringLiteral("risposta non valida dal server");
    case TransferOutcome::TooManyRedirects:
        return QStringLiteral("troppi reindirizzamenti");
    case TransferOutcome::TlsFailed:
        return QStringLiteral("errore TLS nello stabilire la connessione sicura");
    case TransferOutcome::TrustUnreadable:
        return QStringLiteral("errore TLS: i certificati di fiducia non sono leggibili");
    case TransferOutcome::ProxyRefused:
        return QStringLiteral("il proxy ha rifiutato la richiesta");
    case TransferOutcome::OutOfMemory:
        return QStringLiteral("memoria esaurita");
    case TransferOutcome::Busy:
        return QStringLiteral("è già in corso un'altra richiesta");
    case TransferOutcome::NotStarted:
        return QStringLiteral("impossibile avviare la richiesta");
    default:
        return std::nullopt;
    }
}

// Why a request got no complete answer, without a final full stop.
QString TransferCause(const RequestFailure& failure) {
    // Fixed causes are tried first, so only the remaining outcomes read amount, received,
    // announced, detail or certificateCheck.
    if (std::optional<QString> fixed = FixedCause(failure.outcome))
        return *fixed;
    switch (failure.outcome) {
    case TransferOutcome::NothingFor:
        // Here amount is a duration in milliseconds: an amount of 30000 reads "nessun dato
        // ricevuto per 30 secondi".
        return QStringLiteral("nessun dato ricevuto per %1").arg(DurationText(failure.amount));
    case TransferOutcome::NoAnswerFor:
        return QStringLiteral("il server non ha completato l'intestazione della risposta entro %1")
            .arg(DurationText(failure.amount));
    case TransferOutcome::CutShort:
        // A negative announced size means the length was unknown, so no byte counts are shown.
        // Otherwise, received 500 with announced 2000 reads "ricevuti 500 byte su 2000".
        if (failure.announced < 0)
            return QStringLiteral("connessione interrotta prima della fine della risposta");
        return QStringLiteral("connessione interrotta: ricevuti %1 byte su %2")
            .arg(failure.received)
            .arg(failure.announced);
    case TransferOutcome::RedirectToHttp:
        return QStringLiteral("reindirizzamento da https a http rifiutato (verso %1)")
            .arg(failure.detail);
    case TransferOutcome::RedirectElsewhere:
        return QStringLiteral("reindirizzamento verso un indirizzo non ammesso (%1)")
            .arg(failure.detail);
    case TransferOutcome::Untrusted:
        // The certificate detail is appended without a separator because CertificateProblem
        // already starts with ": ", or adds nothing.
        return QStringLiteral("il certificato TLS del server non è attendibile") +
               CertificateProblem(failure.certificateCheck);
    // The same amount field means something different for each outcome: a byte limit here, and an
    // HTTP status for Status and ResumeRefused.
    case TransferOutcome::TooLarge:
        return QStringLiteral("la risposta supera il limite di %1 byte ed è troppo grande")
            .arg(failure.amount);
    case TransferOutcome::SinkRefused:
        return QStringLiteral("impossibile scrivere i dati ricevuti (%1)").arg(failure.detail);
    case TransferOutcome::Status:
        return QStringLiteral("il server ha risposto con lo stato HTTP %1").arg(failure.amount);
    case TransferOutcome::ResumeRefused:
        return QStringLiteral("il server non ha ripreso il file dal punto dell'interruzione "
                              "(stato HTTP %1)")
            .arg(failure.amount);
    // Other and any unlisted outcome fall through to the general network phrase, which is built
    // from detail.
    case TransferOutcome::Other:
        break;
    default:
        break;
    }
    return QStringLiteral("errore di rete (%1)").arg(failure.detail);
}

// These sentences are appended to entry failures in which nothing reached the disk, or in which
// the server's copies were kept.
const QString kNothingWritten = QStringLiteral("Nessun file è stato scritto per questa voce.");
const QString kServerKeepsItsCopies =
    QStringLiteral("Le copie sul server non sono state cancellate.");

// A file the program could not write, whichever it is.
QString CannotWrite(const QString& file, const std::error_code& error) {
    // Both FileFailure and EntryFailure use this. Only the file case then adds that the previous
    // content is unchanged.
    return QStringLiteral("Impossibile scrivere il file %1: %2.").arg(file, SystemCause(error));
}

} // namespace

QString FailureText(const Failure& failure) {
    // std::visit calls the lambda with the variant's current alternative. Because an exact match
    // is preferred, FailureText(kind) resolves to the typed overload for that alternative and does
    // not call this one again.
    return std::visit([](const auto& kind) { return FailureText(kind); }, failure);
}

QString FailureText(const FileFailure& failure) {
    // The path is converted to text once here and then used by every case below.
    const QString file = FromPath(failure.file);
    switch (failure.cause) {
    case FileFailureCause::Missing:
        return QStringLiteral("File non trovato: %1").arg(file);
    case FileFailureCause::Unreadable:
        return QStringLiteral("Impossibile leggere il file %1: %2.")
            .arg(file, SystemCause(failure.error));
    case FileFailureCause::Damaged:
        return QStringLiteral("Il file %1 è vuoto o danneggiato: non contiene un dato valido.")
            .arg(file);
    case FileFailureCause::CannotWrite:
        // The added sentence relies on the write having failed before the previous content was
        // replaced, which the FileFailureCause::CannotWrite case is taken to mean.
        return CannotWrite(file, failure.error) +
               QStringLiteral(" Il contenuto precedente non è stato modificato.");
    case FileFailureCause::NotDurable:
        return QStringLiteral("Il file %1 è stato scritto, ma non è stato possibile renderlo "
                              "durevole: %2.")
            .arg(file, SystemCause(failure.error));
    case FileFailureCause::NotAFile:
        return QStringLiteral("Impossibile leggere il file %1: al suo posto c'è qualcosa che non "
                              "è un file (una pipe, un dispositivo o un socket).")
            .arg(file);
    case FileFailureCause::TooLarge:
        return QStringLiteral("Impossibile leggere il file %1: è troppo grande per essere un file "
                              "di dati (più di %2 byte).")
            .arg(file)
            .arg(kDataFileLimit);
    case FileFailureCause::Link:
        return QStringLiteral("Impossibile leggere il file %1: al suo posto c'è un collegamento "
                              "simbolico, che il programma non segue.")
            .arg(file);
    }
    // Reached only when cause holds a value outside the listed enumerators; the bare file name
    // then serves as the text.
    return file;
}

QString FailureText(const RequestFailure& failure) {
    // The URL, the cause and the tries go into one multi-argument arg call, which fills all
    // placeholders in a single pass, so a "%" in the URL is never read as a later placeholder.
    return QStringLiteral("Impossibile scaricare %1: %2%3.")
        .arg(failure.url.toDisplayString(), TransferCause(failure), TriesText(failure.tries));
}

QString RetryNote(const RequestFailure& failure, std::chrono::milliseconds wait) {
    // ceil rounds any remainder up, so 7200 ms shows as 8 s and any wait under a second as 1 s;
    // only a zero wait shows 0.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    return QStringLiteral("%1, nuovo tentativo fra %2 s").arg(TransferCause(failure)).arg(seconds);
}

QString RequestRetryNote(const RequestFailure& failure, std::chrono::milliseconds wait) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    // The URL goes in parentheses after the cause, because no entry line beside this note names
    // what was being fetched.
    return QStringLiteral("%1 (%2), nuovo tentativo fra %3 s")
        .arg(TransferCause(failure), failure.url.toDisplayString())
        .arg(seconds);
}

namespace {

// A file the disk did not give back as it was given: read, it differs, or it cannot be read.
QString NotKeptText(const QString& file, const std::error_code& error) {
    // A set error means the file could not be reread at all. No error means the reread worked but
    // its bytes did not match what the server sent.
    if (error)
        return QStringLiteral("Il disco non ha conservato il file %1: non è stato possibile "
                              "rileggerlo dopo il salvataggio (%2). %3")
            .arg(file, SystemCause(error), kServerKeepsItsCopies);
    return QStringLiteral("Il disco non ha conservato il file %1: riletto dopo il salvataggio, il "
                          "contenuto non corrisponde a quello ricevuto dal server. %2")
        .arg(file, kServerKeepsItsCopies);
}

} // namespace

QString FailureText(const EntryFailure& failure) {
    // name is taken by reference, since every case formats it and none changes it.
    const QString& name = failure.name;
    switch (failure.cause) {
    case EntryFailureCause::InvalidName:
        return QStringLiteral("Nome di file non valido nell'elenco del server: \"%1\". %2")
            .arg(name, kNothingWritten);
    case EntryFailureCause::NameTooLong:
        // The limits go through Italian so they show with dot grouping, like the other counts the
        // operator reads.
        return QStringLiteral("Nome di file troppo lungo nell'elenco del server: \"%1\". Nessun "
                              "disco può contenere un nome di file di oltre %2 byte o un "
                              "percorso di oltre %3 byte. %4")
            .arg(name, Italian(kNameMaxBytes), Italian(kPathMaxBytes), kNothingWritten);
    case EntryFailureCause::LeadsOutside:
        return QStringLiteral("Nome di file non valido nell'elenco del server: \"%1\": la sua "
                              "cartella porta fuori dalla cartella di destinazione. %2")
            .arg(name, kNothingWritten);
    case EntryFailureCause::CannotWrite:
        return CannotWrite(name, failure.error);
    case EntryFailureCause::NotDurable:
        return QStringLiteral("Impossibile rendere durevole il file %1: %2.")
            .arg(name, SystemCause(failure.error));
    case EntryFailureCause::NotKept:
        return NotKeptText(name, failure.error);
    case EntryFailureCause::FolderNotDurable:
        return QStringLiteral("Impossibile rendere durevoli i file salvati in %1: %2.")
            .arg(name, SystemCause(failure.error));
    case EntryFailureCause::FolderMoved:
        return QStringLiteral("Il file %1 non è stato salvato: la sua cartella è stata spostata o "
                              "sostituita durante il salvataggio.")
            .arg(name);
    case EntryFailureCause::ClearingNotMarked:
        return QStringLiteral("Impossibile aggiornare il registro dei file salvati %1: %2. La "
                              "richiesta di cancellare le copie sul server non è stata inviata.")
            .arg(name, SystemCause(failure.error));
    case EntryFailureCause::CaseNotKept:
        return QStringLiteral("Il file %1 non può essere salvato: la sua cartella non conserva le "
                              "maiuscole e le minuscole dei nomi, e non si può sapere se il file "
                              "che vi ha questo nome è quello dell'elenco o un altro che ne "
                              "differisce solo per le maiuscole. Scegliere un'altra cartella. %2")
            .arg(name, kNothingWritten);
    case EntryFailureCause::FoldedOnto:
        return QStringLiteral("Il file %1 non può essere salvato: la sua cartella non distingue "
                              "le maiuscole dalle minuscole e contiene già il file \"%2\", che "
                              "per essa ha lo stesso nome. %3")
            .arg(name, failure.other.isEmpty() ? QStringLiteral("…") : failure.other,
                 kNothingWritten);
    case EntryFailureCause::Status:
        // QString::number turns the status into a string so it can join the name, the URL and the
        // tries in one arg call.
        return QStringLiteral("Il file \"%1\" non è stato salvato: il server ha risposto a %2 con "
                              "lo stato HTTP %3%4.")
            .arg(name, failure.url.toString(), QString::number(failure.status),
                 TriesText(failure.tries));
    case EntryFailureCause::Request:
        // The nested request sentence already ends with its own full stop, so this template adds
        // none after it.
        return QStringLiteral("Il file \"%1\" non è stato salvato. %2")
            .arg(name, FailureText(failure.request));
    }
    return name;
}

QString ListChangedNote() {
    return QStringLiteral("L'elenco dei file del server è cambiato durante il salvataggio: la "
                          "richiesta di cancellare le copie sul server non è stata inviata. Un "
                          "nuovo salvataggio salverà i nuovi file.");
}

QString ListUnreadableNote(const RequestFailure& failure) {
    return QStringLiteral(
               "Non è stato possibile rileggere l'elenco dei file del server (%1: %2%3): "
               "la richiesta di cancellare le copie sul server non è stata inviata. "
               "Un nuovo salvataggio la invierà.")
        .arg(failure.url.toDisplayString(), TransferCause(failure), TriesText(failure.tries));
}

QString ClearingRefusedNote(const QUrl& url, int status) {
    return QStringLiteral("Il server ha risposto a %1 con lo stato HTTP %2: le copie potrebbero "
                          "essere ancora sul server. Un nuovo salvataggio invierà di nuovo la "
                          "richiesta.")
        .arg(url.toDisplayString())
        .arg(status);
}

// The meaning of other depends on kind: the new name for SavedBeside and the set-aside name for
// RecordSetAside. The error field is read only for RecordDoneWithout.
QString RunNoteText(const RunNote& note) {
    switch (note.kind) {
    case RunNoteKind::SavedBeside:
        return QStringLiteral("Il file \"%1\" nella cartella era un altro file: quello del server "
                              "è stato salvato come \"%2\".")
            .arg(note.name, note.other);
    case RunNoteKind::RecordSetAside:
        return QStringLiteral("Il registro dei file salvati %1 non era utilizzabile: è stato "
                              "messo da parte come %2. I file già presenti sono confrontati con "
                              "quelli del server.")
            .arg(note.name, note.other);
    case RunNoteKind::RecordDoneWithout:
        return QStringLiteral("Impossibile usare il registro dei file salvati %1 (%2): i file già "
                              "presenti sono confrontati con quelli del server.")
            .arg(note.name, SystemCause(note.error));
    case RunNoteKind::RecordBusy:
        return QStringLiteral("Il registro dei file salvati %1 è occupato da un altro "
                              "salvataggio: i file già presenti sono confrontati con quelli del "
                              "server.")
            .arg(note.name);
    }
    // Reached only for a kind outside the listed enumerators, which then gives an empty line.
    return QString();
}

QString CheckedFileText(const CheckedFile& file) {
    switch (file.found) {
    case CheckedFile::Found::Intact:
        return QStringLiteral("Il file \"%1\" è come è stato salvato.").arg(file.name);
    case CheckedFile::Found::Changed:
        return QStringLiteral("Il file \"%1\" è cambiato: il suo contenuto non corrisponde a "
                              "quello ricevuto dal server.")
            .arg(file.name);
    case CheckedFile::Found::Missing:
        return QStringLiteral("Il file \"%1\" manca.").arg(file.name);
    case CheckedFile::Found::Unreadable:
        return QStringLiteral("Il file \"%1\" non si può leggere: %2.")
            .arg(file.name, SystemCause(file.error));
    }
    return QString();
}

QString CheckCountText(std::size_t checked, std::size_t wrong) {
    // Singular and plural follow the counts. Checked 1 with wrong 0 gives "1 file controllato: è
    // come è stato salvato."; checked 5 with wrong 2 gives "5 file controllati: 2 non sono come
    // sono stati salvati."; checked 0 with wrong 0 gives the plural "tutti" sentence.
    const QString files = checked == 1 ? QStringLiteral("1 file controllato")
                                       : QStringLiteral("%1 file controllati").arg(checked);
    if (wrong == 0 && checked == 1)
        return files + QStringLiteral(": è come è stato salvato.");
    if (wrong == 0)
        return files + QStringLiteral(": tutti come sono stati salvati.");
    if (wrong == 1)
        return files + QStringLiteral(": 1 non è come è stato salvato.");
    return files + QStringLiteral(": %1 non sono come sono stati salvati.").arg(wrong);
}

QString CannotCheckText(const QString& folder, const std::error_code& error) {
    // Comparing with std::errc goes through error_condition equivalence, so a missing record is
    // matched whichever category its code came from. Only that case is told as nothing to check.
    if (error == std::errc::no_such_file_or_directory)
        return QStringLiteral("Nella cartella %1 non c'è un registro dei file salvati: non c'è "
                              "nulla da controllare.")
            .arg(folder);
    return QStringLiteral("Impossibile leggere il registro dei file salvati nella cartella %1: "
                          "%2.")
        .arg(folder, SystemCause(error));
}

QString FailureText(const FolderFailure& failure) {
    // The lambda captures failure, so each creation case below supplies only its reason.
    const auto cannotMake = [&](const QString& reason) {
        return QStringLiteral("Impossibile creare la cartella %1: %2.").arg(failure.folder, reason);
    };
    switch (failure.cause) {
    case FolderFailureCause::NotFound:
        // Only NotFound names a second file, the one that named the folder, as the place the
        // operator should correct.
        return QStringLiteral("Cartella non trovata: %1 (indicata nel file %2).")
            .arg(failure.folder, FromPath(failure.namedIn));
    case FolderFailureCause::ImpossibleName:
        return cannotMake(QStringLiteral("il nome non può essere quello di una cartella"));
    case FolderFailureCause::Exists:
        return cannotMake(QStringLiteral("esiste già una cartella o un file con questo nome"));
    case FolderFailureCause::ParentMissing:
        return cannotMake(QStringLiteral("la cartella in cui crearla non esiste più"));
    case FolderFailureCause::NotWritable:
        return cannotMake(QStringLiteral("la cartella corrente non è scrivibile"));
    case FolderFailureCause::System:
        return cannotMake(SystemCause(failure.error));
    }
    // Reached only for a cause outside the listed enumerators; the folder alone then serves as the
    // text.
    return failure.folder;
}

} // namespace shared
