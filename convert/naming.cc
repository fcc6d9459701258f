#include "convert/naming.h"

#include <string_view>

namespace {

constexpr std::string_view TEXT_FORM_SUFFIX = ".txt";

}  // namespace

TargetChoice target_path_for(const std::string& source_path)
{
    const std::size_t suffix_size = TEXT_FORM_SUFFIX.size();
    if (source_path.size() >= suffix_size &&
        source_path.compare(source_path.size() - suffix_size, suffix_size, TEXT_FORM_SUFFIX) == 0) {
        return {source_path.substr(0, source_path.size() - suffix_size), Direction::TextToRaw};
    }
    return {source_path + std::string(TEXT_FORM_SUFFIX), Direction::RawToText};
}

bool is_leftover_name(std::string_view name)
{
    constexpr std::size_t SHORTEST = 2 + LEFTOVER_MARK_LENGTH;  // "." + "." + mark
    if (name.size() < SHORTEST || name.front() != '.' ||
        name[name.size() - LEFTOVER_MARK_LENGTH - 1] != '.') {
        return false;
    }
    const std::string_view mark = name.substr(name.size() - LEFTOVER_MARK_LENGTH);
    return mark.find_first_not_of(LEFTOVER_MARK_CHARACTERS) == std::string_view::npos;
}
