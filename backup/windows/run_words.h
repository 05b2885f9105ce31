// The backup window's words for the run's intents (run_window.h): the main button's captions,
// the hidden Stato, Attuale while an entry is saved, and Elencofile for an unusable list.
#pragma once

#include "backup/run/run_window.h"
#include "desktop/failure_text.h"

#include <QString>

namespace ombrix {

// Command3: what the main button offers.
enum class MainButton { Save, Stop, Resume, Finished };

inline QString CaptionOf(MainButton button) {
    switch (button) {
    case MainButton::Save:
        return QStringLiteral("Salva");
    case MainButton::Stop:
        return QStringLiteral("Ferma");
    case MainButton::Resume:
        return QStringLiteral("Riprendi");
    case MainButton::Finished:
        return QStringLiteral("Salvataggio Terminato");
    }
    return QString();
}

// Stato's text: "0" idle, "1" started.
inline QString StatoText(RunState state) {
    return state == RunState::Started ? QStringLiteral("1") : QStringLiteral("0");
}

inline RunState StateOfStato(const QString& text) {
    return text == u"1" ? RunState::Started : RunState::Idle;
}

// Attuale while the entry shown (a name as ShownText makes it) is being saved.
inline QString SavingText(const QString& shown) {
    return QStringLiteral("Stò salvando: ") + shown;
}

// Attuale while a request waits to go out again: the entry in hand and the note, or, for a
// request no entry stands beside (the list), its URL and the note.
inline QString WaitingText(const QString& shown, const shared::RequestFailure& failure,
                           std::chrono::milliseconds wait) {
    return shown.isEmpty()
               ? shared::RequestRetryNote(failure, wait)
               : SavingText(shown) + QStringLiteral(" — ") + shared::RetryNote(failure, wait);
}

// Why the machine is kept awake during a run, as the desktop may show it.
inline QString KeepAwakeReason() {
    return QStringLiteral("Salvataggio dei file del server in corso");
}

// Elencofile, whole, when the list could not be used.
inline QString UnusableListText() {
    return QStringLiteral("Salvataggio Fallito.\r\nEseguire il comando Copia di Sicurezza dal "
                          "pannello di Quor.");
}

} // namespace ombrix
