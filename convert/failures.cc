#include "convert/failures.h"

#include <string>
#include <string_view>

#include "convert/shown.h"

namespace {

// A sentence about a file: the words before its name, in double quotes, and
// the words after it.  A sentence without a name has only words before.
struct Sentence {
    std::string_view before;
    std::string_view after;
    bool names_the_file = true;
};

Sentence sentence_for(FailureCause cause)
{
    switch (cause) {
        case FailureCause::None:
            break;
        case FailureCause::SourceMissing:
            return {"There is no file ", ""};
        case FailureCause::SourceIsAFolder:
            return {"", " is a folder, not a weapon file"};
        case FailureCause::SourceNotAFile:
            return {"", " is a device, a FIFO or a socket, not a weapon file"};
        case FailureCause::SourceNotOpened:
            return {"", " could not be opened"};
        case FailureCause::LeftoverName:
            return {
                "This is a temporary file that an interrupted run of the tool left behind, not a "
                "weapon file; it may be deleted",
                "", false};
        case FailureCause::EmptyTargetName:
            return {"", " names no weapon file: without \".txt\" no name is left"};
        case FailureCause::TargetNameTooLong:
            return {"The name ", " is longer than the file system takes"};
        case FailureCause::TargetIsTheSource:
            return {"", " is the file itself under another name, which converting it would lose"};
        case FailureCause::TargetNamedLater:
            return {"",
                    " is named later in this run, or is a later file's target too: one "
                    "conversion would replace the other, so nothing was written"};
        case FailureCause::TargetNotAFile:
            return {"",
                    " is a folder, a device, a FIFO or a socket, which the tool does not replace"};
        case FailureCause::TargetReadOnly:
            return {"",
                    " is read-only, or you may not write to it, so the tool does not replace it"};
        case FailureCause::TargetHeld:
            return {"",
                    " is open in another program, and Windows replaces no open file: close it "
                    "there and try again"};
        case FailureCause::TargetInStickyFolder:
            return {"",
                    " belongs to another user, in a folder where only a file's owner may delete "
                    "it, so the tool does not replace it"};
        case FailureCause::TargetProtectionNotKept:
            return {"The permissions of ",
                    " could not be given to the new file, so the tool does "
                    "not replace it"};
        case FailureCause::NoNewFile:
            return {"No new file could be made in the folder of ", ""};
        case FailureCause::ReadFailed:
            return {"", " could not be read in full"};
        case FailureCause::WriteFailed:
            return {"", " could not be written in full, as when the disk is full"};
        case FailureCause::SourceChanged:
            return {"",
                    " changed while it was converted, or another program is writing it, so it is "
                    "left as it is"};
        case FailureCause::TargetNotReplaced:
            return {"The converted file could not take the place of ", ""};
        case FailureCause::TargetNotDurable:
            return {"",
                    " is in place but could not be made safe on disk: keep its source until it "
                    "is"};
        case FailureCause::SourceNotDeleted:
            return {"", " is converted but could not be deleted"};
        case FailureCause::PatternNotListed:
            return {"The files that ", " matches could not all be listed"};
    }
    return {"The file ", " was not converted"};
}

}  // namespace

bool concerns_the_source(FailureCause cause)
{
    switch (cause) {
        case FailureCause::SourceMissing:
        case FailureCause::SourceIsAFolder:
        case FailureCause::SourceNotAFile:
        case FailureCause::SourceNotOpened:
        case FailureCause::LeftoverName:
        case FailureCause::EmptyTargetName:
        case FailureCause::ReadFailed:
        case FailureCause::SourceChanged:
        case FailureCause::SourceNotDeleted:
        case FailureCause::PatternNotListed:
            return true;
        default:
            return false;
    }
}

std::string failure_sentence(FailureCause cause, std::string_view file,
                             std::string_view system_text)
{
    const Sentence sentence = sentence_for(cause);
    std::string line(sentence.before);
    if (sentence.names_the_file) {
        line.append(quoted_name(file)).append(sentence.after);
    }
    if (!system_text.empty()) {
        line.append(" (").append(system_text).append(")");
    }
    return line.append(".\n");
}
