/*
 * Ties a body's sink to the file it is written into. The file is made by makeFile(), called by
 * hand or when the sink first expects it. The destructor drops that file unless handOver() gave it
 * away with the digest.
 */
#include "backup/run/incoming_body.h"

#include <utility>

namespace ombrix {

IncomingBody::IncomingBody(DestinationFolders& folders, Place place) : folders_(folders) {
    file_.place = std::move(place);
    sink_.askIfChanged(file_.place.ifChanged());
    sink_.expect([this] { makeFile(); });
}

IncomingBody::~IncomingBody() {
    sink_.detach();
    if (!handedOver_)
        folders_.drop(file_);
}

void IncomingBody::makeFile() {
    // A second call, or one after the sink's write error, does nothing.
    if (file_.file.valid() || sink_.writeError())
        return;
    if (const std::error_code error = folders_.make(file_))
        sink_.refuse(error);
    else
        sink_.setFile(file_.file.get());
}

SavingFailure IncomingBody::writeFailure() const {
    const std::error_code error = sink_.writeError();
    return error ? SavingFailure(CannotWrite(file_.place.localPath(), error)) : std::nullopt;
}

NewFile IncomingBody::handOver() {
    file_.received = sink_.digest();
    sink_.detach();
    handedOver_ = true;
    return std::move(file_);
}

} // namespace ombrix
