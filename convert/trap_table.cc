#include "convert/traps.h"

#include <cstddef>
#include <iterator>

namespace {

// Each kind's row: what it is, and the facts the checker, the page and a
// mend read.  The rows stand in the order of the kinds.
constexpr TrapFacts TRAP_TABLE[] = {
    // Exact checks.  Text form, among the key = value lines:
    //
    // A line without " = ", such as "clip_size=30": its one field shifts
    // every later key into a value.  What the modder meant is unknown.
    {TrapKind::NoPairSeparator, "no_pair_separator", Severity::Warning, Mend::None,
     "no \" = \" between key and value, so the line becomes one field and every later field "
     "slips one place; write \"key = value\""},
    // An empty line, which is one empty field.
    {TrapKind::EmptyLine, "empty_line", Severity::Warning, Mend::DropLine,
     "an empty line, which becomes a field of its own, so every later field slips one place; "
     "remove it"},
    // A line ending in " =" without " = ": a value lost to trimmed spaces
    // ("sound_empty ="), or a key ending in " =" with its value lost.
    {TrapKind::DanglingEquals, "dangling_equals", Severity::Warning, Mend::None,
     "\" =\" where \" = \" belongs (a value lost to trimmed spaces, or a key ending in \" =\"), "
     "so the pair does not come back as written"},
    // A line holding " = " once too often, as the conversion takes them
    // (never overlapping): it splits.
    {TrapKind::PairSeparatorTwice, "pair_separator_twice", Severity::Warning, Mend::None,
     "\" = \" more than once, and each one parts two fields, so every later field slips one "
     "place"},
    // " = = " with only one " = " taken: a value that begins with "= ", as
    // the tool writes it; a key ending in " =" reads the same, but no text
    // line can hold one.
    {TrapKind::EqualsBeginsValue, "equals_begins_value", Severity::Note, Mend::None,
     "\" = = \", read as a value that begins with \"= \", as the tool writes one; it comes back "
     "as written"},
    // A line that begins with "#", ";" or "//", as comments do in other
    // formats: this one has none, so it is a field.
    {TrapKind::CommentLine, "comment_line", Severity::Warning, Mend::DropLine,
     "the format has no comments, so the line becomes a field of its own and every later "
     "field slips one place; remove it"},
    // Text form, anywhere:
    //
    // The header holding " = ", which splits it.
    {TrapKind::HeaderHoldsPairSeparator, "header_holds_pair_separator", Severity::Warning,
     Mend::None,
     "the header holds \" = \", which parts it in two fields, so every later field slips one "
     "place"},
    // A backslash among key = value lines: a line feed inside the raw field.
    // Most likely a path, but prose broken over lines reads the same.
    {TrapKind::Backslash, "backslash", Severity::Warning, Mend::None,
     "a backslash, which the raw form holds as a line break; write paths with forward slashes "
     "(/)"},
    // A backslash in the tool's own layout: the line break of a raw value.
    // A path written the Windows way before lines that could be that layout
    // reads the same, so the note says what to do with one.
    {TrapKind::LineBreakInValue, "line_break_in_value", Severity::Note, Mend::None,
     "a backslash for a line break inside the value, the fields after it one per line, as the "
     "tool writes them; if it is a path, write it with forward slashes (/)"},
    // A line break at the end, which makes an empty last field.
    {TrapKind::FinalLineBreak, "final_line_break", Severity::Warning, Mend::DropFinalLineBreak,
     "the file ends with a line break, which gives the raw file an empty last field; remove it"},
    // Raw form:
    //
    // A field holding " = ", which comes back split.
    {TrapKind::PairSeparatorInField, "pair_separator_in_field", Severity::Warning, Mend::None,
     "a field holds \" = \", which the text form reads as the place between a key and its "
     "value, so it comes back split in two"},
    // A key ending in " =" before its value: the text line "key = = value"
    // comes back split elsewhere.
    {TrapKind::KeyEndsWithEquals, "key_ends_with_equals", Severity::Warning, Mend::None,
     "a key ends in \" =\", so converted there and back its equals sign moves over to its "
     "value"},
    // A line feed without a CR before it: it comes back as CR LF.
    {TrapKind::BareLineFeed, "bare_line_feed", Severity::Note, Mend::None,
     "a line break without a CR before it, inside a value; it comes back as CR LF, which is "
     "harmless"},
    // Both forms:
    //
    // A 0x1A byte: it and everything after it is never read.
    {TrapKind::AfterEndMarker, "after_end_marker", Severity::Warning, Mend::None,
     "the byte 0x1A ends the file for the tool, so nothing after it is read and it is lost in "
     "the other form"},

    // Likely mistakes.  Both forms:
    //
    // The bytes EF BB BF that begin a file saved by some editors as "UTF-8
    // with BOM": part of the header.
    {TrapKind::ByteOrderMark, "byte_order_mark", Severity::Warning, Mend::DropByteOrderMark,
     "a byte order mark (EF BB BF, \"UTF-8 with BOM\") begins the file and becomes part of the "
     "header; save the file without it"},
    // A CR without a line feed after it: no line end for the tool, but a
    // byte of the field, as in an old Mac file or a line end written twice.
    {TrapKind::LoneCarriageReturn, "lone_carriage_return", Severity::Warning, Mend::None,
     "a CR without a line feed after it, which the tool reads as a byte of the field, not as "
     "a line end (an old Mac file, or a line end written twice); save the file with CR LF "
     "line ends"},
    // Text form, on the header and the key = value lines:
    //
    // A space or tab before the key or the header.
    {TrapKind::SpaceAtLineStart, "space_at_line_start", Severity::Warning, Mend::TrimLineStart,
     "a space or tab before the key (or the header), which becomes part of it, and the game "
     "will not match it"},
    // More than one space, or a tab, beside " = ".
    {TrapKind::SpaceAroundSeparator, "space_around_separator", Severity::Warning,
     Mend::OneSpaceBesideSeparator,
     "more than one space, or a tab, beside the \"=\", which becomes part of the key or the "
     "value; write one space on each side"},
    // A space or tab after the value or the header; "key = " (an empty
    // value) is right.
    {TrapKind::SpaceAtLineEnd, "space_at_line_end", Severity::Warning, Mend::TrimLineEnd,
     "a space or tab after the value (or the header), which becomes part of it"},
    // A no-break space (U+00A0) at either end of a key, a value or the
    // header, which an editor shows as an ordinary one.
    {TrapKind::NoBreakSpace, "no_break_space", Severity::Warning, Mend::None,
     "a no-break space (U+00A0) at the start or end of the key, the value or the header, "
     "which becomes part of it, and the game will not match it; write an ordinary space or "
     "none"},
    // An empty first line, where the header belongs, before other lines.
    {TrapKind::EmptyHeader, "empty_header", Severity::Warning, Mend::None,
     "the first line, which holds the header, is empty; write the header there (such as "
     "\"WeaponData\")"},
    // " = value": the key is missing.
    {TrapKind::EmptyKey, "empty_key", Severity::Warning, Mend::None,
     "no key before \" = \", so the raw file holds an empty key; write the key"},
    // A key given on an earlier line too.
    {TrapKind::DuplicateKey, "duplicate_key", Severity::Warning, Mend::None,
     "the key stands on an earlier line too, and the game takes only one of them, which may "
     "not be the one you changed; keep one"},
    // Raw form, on its fields, as the text form's checks find them on the
    // lines of the text file the tool writes from it (and a no-break space
    // at either end of a field, and a key given twice, as in the text form):
    //
    // A space or tab at the start or end of a field.
    {TrapKind::SpaceAtFieldEdge, "space_at_field_edge", Severity::Warning, Mend::None,
     "a space or tab at the start or end of a field, which becomes part of it, and the game will "
     "not match it"},
    // An empty header before a backslash, or an empty key.
    {TrapKind::EmptyHeaderOrKey, "empty_header_or_key", Severity::Warning, Mend::None,
     "the header or a key is empty (a value may be, a header or a key not); write it"},
    // A line feed in the header, which the text form shows as a backslash
    // on its first line.
    {TrapKind::HeaderHoldsLineBreak, "header_holds_line_break", Severity::Warning, Mend::None,
     "the header holds a line break, and the game will not match it; keep the header on the "
     "first line alone"},
    // An even number of fields: the last key has no value.
    {TrapKind::KeyWithoutValue, "key_without_value", Severity::Warning, Mend::None,
     "the last key has no value, so the text form shows it alone on its last line; give it a "
     "value or remove it"},
    // A backslash at the end after a line break: an empty last field, which
    // the text form shows as a line break at its end.
    {TrapKind::EmptyLastField, "empty_last_field", Severity::Warning, Mend::None,
     "the file ends with a backslash after a line break, so its last field is empty and the "
     "text form ends with a line break; remove the backslash"},
    // The form against the name:
    //
    // A file named ".txt" that holds the raw form.
    {TrapKind::RawFormInTextName, "raw_form_in_text_name", Severity::Warning, Mend::TakeTxtOffName,
     "the file holds the raw form (fields joined by backslashes) but its name ends in \".txt\", "
     "so the tool reads it as the text form; take \".txt\" off its name"},
    // A file not named ".txt" that holds the text form.
    {TrapKind::TextFormInRawName, "text_form_in_raw_name", Severity::Warning, Mend::EndNameInTxt,
     "the file holds the text form (\"key = value\" lines) but its name does not end in "
     "\".txt\" in lower case, so the tool reads it as the raw form; end its name in \".txt\""},
};

constexpr bool rows_in_order_of_kinds()
{
    for (std::size_t index = 0; index < std::size(TRAP_TABLE); ++index) {
        if (static_cast<std::size_t>(TRAP_TABLE[index].kind) != index) {
            return false;
        }
    }
    return std::size(TRAP_TABLE) == static_cast<std::size_t>(TrapKind::TextFormInRawName) + 1;
}
static_assert(rows_in_order_of_kinds(), "one row for each kind, in the order of the kinds");

}  // namespace

const TrapFacts& facts_of(TrapKind kind)
{
    return TRAP_TABLE[static_cast<std::size_t>(kind)];
}

std::string_view severity_name(Severity severity)
{
    return severity == Severity::Note ? "note" : "warning";
}
