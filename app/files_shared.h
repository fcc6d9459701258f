// What the file layers of both platforms share beneath app/files.h.
#ifndef WEAPON_APP_FILES_SHARED_H
#define WEAPON_APP_FILES_SHARED_H

#include <cstdint>
#include <cstdio>

#include "app/files.h"

// `file` without a buffer of its own, or nullptr if it is nullptr.  The
// line reader and the target writer keep buffers of their own, large ones:
// a second buffer in the stream would only copy every byte once more and
// split the reads and writes into smaller ones.
std::FILE* unbuffered(std::FILE* file);

// Notes in `failure` that the step failed for `cause`, with the system's
// number for the error, and gives false, for a step to return.
bool failed_for(FailureCause cause, Failure& failure, std::uint32_t error = 0);

#endif
