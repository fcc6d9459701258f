#include "bench/inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <random>

#include "bench/files.h"

namespace bench {
namespace {

constexpr std::size_t WRITE_CHUNK = 8 << 20;
constexpr char HEADER[] = "WeaponData";

const char* const KEYS[] = {
    "printname",       "viewmodel",   "playermodel",   "anim_prefix",        "bucket",
    "bucket_position", "clip_size",   "default_clip",  "primary_ammo",       "secondary_ammo",
    "weight",          "item_flags",  "damage",        "damage_falloff_end", "range_modifier",
    "cycle_time",      "reload_time", "spread_min",    "spread_max",         "spread_moving",
    "recoil_pitch",    "recoil_yaw",  "heat_per_shot", "zoom_fov",           "max_player_speed",
    "sound_fire",      "sound_empty", "sound_reload",  "muzzle_flash",       "tracer_effect",
    "ammo_per_shot",   "bullets",     "penetration",   "armor_ratio",        "crosshair_gap",
    "deploy_time"};

// Display names in several scripts, so that bytes 0x80 to 0xFF occur.
const char* const PRINT_NAMES[] = {"Plasma Lance Mk II",
                                   "Ember Repeater",
                                   "\xC3\x89p\xC3\xA9"
                                   "e d'Orage",
                                   "\xD0\x93\xD1\x80\xD0\xBE\xD0\xBC-7",
                                   "Nordlicht-Gewehr \xC3\x9C"
                                   "berladen",
                                   "\xE9\x9B\xB7\xE9\xB8\xA3 12",
                                   "Hailstorm SMG",
                                   "Se\xC3\xB1"
                                   "al de Fuego"};

const char* const MODEL_STEMS[] = {"plasma_lance",     "ember_repeater", "storm_blade",
                                   "thunder_launcher", "aurora_rifle",   "hail_smg",
                                   "signal_flare"};

const char* const AMMO_TYPES[] = {"PlasmaCell", "Rifle762", "Shells12", "Flare", "None"};

template <typename T, std::size_t N>
const char* pick(std::mt19937& random, T (&choices)[N])
{
    return choices[random() % N];
}

// One key and a plausible value for it; neither holds a backslash, a line
// break, an equals sign or the end-of-input byte, so both forms carry the
// pair through unchanged.
void make_pair(std::mt19937& random, std::string& key, std::string& value)
{
    key = pick(random, KEYS);
    const unsigned kind = random() % 16;
    if (kind < 8) {
        value = std::to_string(random() % 1000);
    } else if (kind < 11) {
        value = std::to_string(random() % 10) + "." + std::to_string(random() % 1000);
    } else if (kind == 11) {
        value = pick(random, PRINT_NAMES);
    } else if (kind == 12) {
        value = std::string("models/weapons/v_") + pick(random, MODEL_STEMS) + ".mdl";
    } else if (kind == 13) {
        value = std::string("weapons/") + pick(random, MODEL_STEMS) + "/fire" +
                std::to_string(random() % 4) + ".wav";
    } else if (kind == 14) {
        value = pick(random, AMMO_TYPES);
    } else {
        value.clear();
    }
}

void write_all(int fd, const std::string& bytes, const std::string& path)
{
    if (!write_whole(fd, bytes)) {
        fail_with_errno("cannot write " + path);
    }
}

}  // namespace

WeaponFileSizes write_weapon_file(const std::string& path, Form form, std::uint32_t seed,
                                  std::uint64_t raw_budget, std::uint64_t text_budget)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        fail_with_errno("cannot create " + path);
    }
    std::mt19937 random(seed);
    std::string buffer = HEADER;
    WeaponFileSizes sizes{buffer.size(), buffer.size()};
    std::string key;
    std::string value;
    while (sizes.raw < raw_budget && sizes.text < text_budget) {
        make_pair(random, key, value);
        if (form == Form::Raw) {
            buffer += '\\';
            buffer += key;
            buffer += '\\';
        } else {
            buffer += "\r\n";
            buffer += key;
            buffer += " = ";
        }
        buffer += value;
        sizes.raw += 2 + key.size() + value.size();
        sizes.text += 5 + key.size() + value.size();
        if (buffer.size() >= WRITE_CHUNK) {
            write_all(fd, buffer, path);
            buffer.clear();
        }
    }
    write_all(fd, buffer, path);
    if (close(fd) != 0) {
        fail_with_errno("cannot close " + path);
    }
    return sizes;
}

SmallFiles write_small_files(int count, const std::string& folder)
{
    SmallFiles files;
    files.generated_folder = folder;
    make_folder(folder);
    std::mt19937 sizes(SEED);
    for (int index = 0; index < count; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "weapon_%05d", index);
        const std::uint64_t budget = std::uint64_t{3} * 1024 + sizes() % (std::uint64_t{7} * 1024);
        const WeaponFileSizes written =
            write_weapon_file(join(folder, name), Form::Raw,
                              SEED + 1 + static_cast<std::uint32_t>(index), budget, NO_LIMIT);
        files.names.emplace_back(name);
        files.sizes.push_back(written);
        files.total_bytes += written.raw;
    }
    return files;
}

}  // namespace bench
