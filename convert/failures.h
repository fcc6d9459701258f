// Why a file was not converted, or its source not deleted: one sentence
// for each cause, the one home of the words that the console tool prints
// before its error message and that the page shows.
#ifndef WEAPON_CONVERT_FAILURES_H
#define WEAPON_CONVERT_FAILURES_H

#include <string>
#include <string_view>

// The page knows each cause by its number, so a cause keeps its number:
// a new one goes at the end.
enum class FailureCause {
    None = 0,
    SourceMissing,            // no file at the source's name
    SourceIsAFolder,          // the source's name leads to a folder
    SourceNotAFile,           // ... to a device, a FIFO or a socket
    SourceNotOpened,          // opening it failed for another reason
    LeftoverName,             // the name has the form of the tool's own temporary files
    EmptyTargetName,          // the name is ".txt" alone
    TargetNameTooLong,        // longer than the file system takes
    TargetIsTheSource,        // the target name leads to the source itself
    TargetNamedLater,         // a later argument is this target, or has it as its own
    TargetNotAFile,           // a folder, a device, a FIFO or a socket at the target name
    TargetReadOnly,           // a target the user may not write
    TargetHeld,               // a target another program has open (Windows)
    TargetInStickyFolder,     // another user's target where only owners may delete
    TargetProtectionNotKept,  // what protects the older target cannot be given to the new file
    NoNewFile,                // no new file can be made in the folder
    ReadFailed,               // reading the source failed
    WriteFailed,              // writing the new file failed, or the disk is full
    SourceChanged,            // the source changed while it was read, or is being written
    TargetNotReplaced,        // the complete new file could not take the target's place
    TargetNotDurable,         // it took the target's place, which could not be made durable
    SourceNotDeleted,         // the converted source could not be deleted
    PatternNotListed,         // the files a wildcard matches could not all be listed
};

// The highest number a cause has.
constexpr int LAST_FAILURE_CAUSE = static_cast<int>(FailureCause::PatternNotListed);

// True if the sentence for `cause` names the source, false if it names the
// target.
bool concerns_the_source(FailureCause cause);

// The line that says, in plain words, why the file `file` (the source or
// the target, as the cause concerns) failed, ending in a line break.
// `system_text` is the system's own words for the call that failed, such as
// "No space left on device", or empty where no call failed or the sentence
// says it all already.
std::string failure_sentence(FailureCause cause, std::string_view file,
                             std::string_view system_text);

#endif
