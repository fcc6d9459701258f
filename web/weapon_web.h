// The conversion core as a WebAssembly module: a page hands it a whole file
// and reads back the other form, the fields and the traps.
//
// Bytes go in and out as they are, with no character set.  A direction is
// 0 for the raw form to the text form and 1 for the text form to the raw
// form; the form a file holds is the direction's source.  Each call but
// wft_alloc and wft_free leaves its result in memory the module owns, read
// through wft_result_data and wft_result_size until the next call.  The
// module is a WASI reactor: its `_initialize` runs once before any call.
#ifndef WEAPON_WEB_WEAPON_WEB_H
#define WEAPON_WEB_WEAPON_WEB_H

#include <stddef.h>  // NOLINT(modernize-deprecated-headers): a C interface
#include <stdint.h>  // NOLINT(modernize-deprecated-headers)

#ifdef __cplusplus
extern "C" {
#endif

// A block for the caller to fill with a file; NULL when out of memory.
void* wft_alloc(size_t size);
void wft_free(void* block);

// The naming rule: returns the direction that the name picks; the result is
// the target's name.
int wft_target_name(const char* name, size_t size);

// The result is the file name `name` as the console tool prints it
// (convert/shown.h): quoted, with each control and bidirectional control
// escaped, when it holds one, so that no name can forge or reorder the
// line it stands in.
void wft_shown_name(const char* name, size_t size);

// True (1) if the file name `name` has the form of a file the console tool
// or the page makes for a moment beside a weapon file (convert/naming.h):
// one that a run cut short left behind, never a weapon file to convert.
int wft_is_leftover_name(const char* name, size_t size);

// The result is a name of that form for a new file standing in for the
// file `name` while it is written, its mark taken from `number`, which the
// caller draws at random.
void wft_temporary_name(const char* name, size_t size, uint64_t number);

// How many such names to try before giving up, as the console tool does: a
// name is passed over only when a file of that very name is there.
int wft_temporary_name_attempts(void);

// Returns 1 when the conversion finished, 0 when it did not (out of
// memory, or an unknown direction); the result is the other form, byte for
// byte what the console tool writes for that source, and empty when it did
// not finish.  The memory holds up to 4 GiB: the source and the other form
// together fit in it for raw files up to about 1.5 GiB and text files up
// to about 2 GiB.
int wft_convert(int direction, const char* data, size_t size);

// Returns the number of fields, or -1 for an unknown direction or when
// memory runs out; the result
// is the fields of the weapon file as the raw form holds them, read through
// the on-disk rules (field 0 the header, then key, value, key, value ...),
// each as a 4-byte little-endian length followed by its bytes.  A text file
// gives the fields of the raw file it converts to.
int wft_fields(int direction, const char* data, size_t size);

// The findings of the checker: returns their number, or -1 for an unknown
// direction or when memory runs out for the report; the result is one line
// for each finding shown, in the order of their lines: every warning up to
// `most_shown`, and as many notes as leave room, so that no warning hides
// behind notes however many the file holds, and the report stays small.
// Each line is "SEVERITY\tLINE\tCOLUMN\tKIND\tSENTENCE\tEXCERPT\n":
// SEVERITY is "warning" or "note", LINE counts from 1 as an editor numbers
// the source's lines, COLUMN from 1 in characters as weapon-file-check
// counts them, KIND is the kind's short name, and SENTENCE and EXCERPT are the
// words and the line's text that weapon-file-check prints.  The kinds are
// described in convert/traps.h.
int wft_check(int direction, const char* data, size_t size, size_t most_shown);

// How many of the findings of the last wft_check are warnings.
int wft_checked_warnings(void);

// The file with every finding that has exactly one mend mended, byte for
// byte what weapon-file-check --fix writes: returns 1 with the mended file
// as the result, 0 when there is nothing to mend (an empty result), or -1
// for an unknown direction or when memory runs out for it.
int wft_mended(int direction, const char* data, size_t size);

// Why a file was not converted, in the words the console tool prints
// before its error message: `cause` is numbered as convert/failures.h
// numbers FailureCause (1 to wft_last_failure_cause()), `name` is the file
// the sentence names (the source where wft_failure_concerns_source says
// so, else the target), and `detail` is what the system said of the call
// that failed, or empty.  Returns 1, or 0 for an unknown cause or when
// memory runs out; the result is the sentence, ending in a line feed.
int wft_failure_sentence(int cause, const char* name, size_t size, const char* detail,
                         size_t detail_size);
int wft_failure_concerns_source(int cause);
int wft_last_failure_cause(void);

const char* wft_result_data(void);
size_t wft_result_size(void);

// Hands the result's block over to the caller, who frees it with wft_free
// (NULL for an empty result), and leaves the result empty: later calls
// leave it as it is.
void* wft_take_result(void);

#ifdef __cplusplus
}
#endif

#endif
