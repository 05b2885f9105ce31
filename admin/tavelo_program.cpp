/*
 * Wires Tavelo's three windows together. start builds Index and connects its two choices to
 * openGenera and openForm1. Each of those builds its window on first use, hands it the shared
 * end_, connects its returned signal and hides Index. The return handlers show Index again with
 * only the change offered. start must run before any other member, because the others dereference
 * index_ without checking it.
 */
#include "admin/tavelo_program.h"

#include "admin/windows/form1.h"
#include "admin/windows/genera.h"
#include "admin/windows/index.h"

namespace tavelo {

using namespace shared;

TaveloProgram::TaveloProgram(std::filesystem::path programFolder)
    : programFolder_(std::move(programFolder)) {}

TaveloProgram::~TaveloProgram() = default;

void TaveloProgram::start() {
    index_ = std::make_unique<Index>(programFolder_);
    index_->setProgramEnd(&end_);
    connect(index_.get(), &Index::createChosen, this, &TaveloProgram::openGenera);
    connect(index_.get(), &Index::changeChosen, this, &TaveloProgram::openForm1);
    index_->show();
}

void TaveloProgram::openGenera() {
    // Built only once, so a later open shows the same object and the returned connection is never
    // made twice.
    if (!genera_) {
        genera_ = std::make_unique<Genera>(programFolder_);
        genera_->setProgramEnd(&end_);
        connect(genera_.get(), &Genera::returned, this, &TaveloProgram::backFromGenera);
    }
    genera_->show();
    index_->hide();
}

void TaveloProgram::openForm1() {
    if (!form1_) {
        form1_ = std::make_unique<Form1>(programFolder_);
        form1_->setProgramEnd(&end_);
        connect(form1_.get(), &Form1::returned, this, &TaveloProgram::backFromForm1);
    }
    form1_->show();
    index_->hide();
}

// The two returns differ only in whether the offer is set before or after Index shows.
void TaveloProgram::backFromGenera() {
    index_->offerChange();
    index_->show();
}

void TaveloProgram::backFromForm1() {
    index_->show();
    index_->offerChange();
}

} // namespace tavelo
