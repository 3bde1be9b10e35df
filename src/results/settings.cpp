/*
 * Turns the settings into JSON text and back, and moves that text to and from the disk. Loading
 * passes the bytes through a UTF-8 check and a depth-limited parse, then applies the keys one
 * after another to the caller's object. Unusable values are met in two ways: the basic keys throw,
 * which ends the load, while the later optional keys are given a list in which to name what they
 * refuse. load_settings and save_settings turn exceptions into a result; apply_settings_bytes lets
 * them through to its caller.
 */
#include "results/settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "decode/utf8.h"
#include "diagnostics/diagnostic_log.h"
#include "platform/files.h"
#include "platform/guarded_files.h"
#include "results/length_settings.h"
#include "results/scan_area_settings.h"
#include "results/timestamp.h"

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

// The document written is 2 levels deep and about 400 bytes; these leave room for hand edits.
constexpr int MAX_NESTING_DEPTH = 32;
constexpr std::size_t MAX_SETTINGS_FILE_BYTES = 1024 * 1024;
// Texts a switch accepts in place of JSON true and false (compared without letter case).
constexpr std::array<std::pair<std::string_view, bool>, 8> TRUTH_TEXTS = {{
    {"true", true},
    {"false", false},
    {"yes", true},
    {"no", false},
    {"on", true},
    {"off", false},
    {"1", true},
    {"0", false},
}};

// A string is returned without its quotes, anything else as its JSON text. A hand-written
// camera_id of 0 therefore reads the same as "0", and no type of value is an error here.
std::string as_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return value.dump();
}

// Takes a boolean, an integer (anything but 0 is true) or one of the listed texts. The number 2 is
// thus true, but the text "2" is not in the list and throws. The key serves only for the error
// message.
bool as_truth_value(const Json& value, std::string_view key) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer() || value.is_number_unsigned()) return value != 0;
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        // std::tolower is defined only for values an unsigned char can hold, hence the lambda's
        // parameter type: bytes of non-ASCII text may be negative as plain char. Spaces are not
        // trimmed, so "Yes" matches and " yes" does not.
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (const auto& [word, truth] : TRUTH_TEXTS)
            if (word == text) return truth;
    }
    // Fractional numbers, null, arrays and objects end here as well as unknown texts.
    throw std::runtime_error("\"" + std::string(key) + "\" is not a truth value: " + value.dump());
}

// Refuses before building a value the rest of the program would walk recursively.
Json parse_shallow(std::string_view text) {
    // The parser calls this while it is still reading, so the throw stops the work at the first
    // value that is too deep. Returning true keeps the value just parsed.
    const Json::parser_callback_t depth_limit = [](int depth, Json::parse_event_t, Json&) {
        if (depth > MAX_NESTING_DEPTH)
            throw std::runtime_error("values nested deeper than " +
                                     std::to_string(MAX_NESTING_DEPTH) + " levels");
        return true;
    };
    return Json::parse(text, depth_limit);
}

// Keys added after the first release, each written only when set.
void apply_optional_keys(const Json& document, Settings& settings,
                         std::vector<RefusedValue>& refused) {
    // Runs after the basic keys, so if one of those throws, nothing in this function is applied.
    if (auto it = document.find("csv_folder"); it != document.end())
        settings.csv_folder = as_text(*it);
    apply_camera_keys(document, settings, refused);
    apply_read_options(document, settings.reads, refused);
    apply_sending_keys(document, settings, refused);
    apply_length_limits(document, settings.length_limits, refused);
    apply_scan_area_keys(document, settings, refused);
    apply_ui_language_key(document, settings, refused);
}

// ordered_json keeps keys in the order they are inserted, so the order of these calls is the order
// of the keys in the file. Moving a call changes the layout of saved files.
void write_optional_keys(const Settings& settings, Json& document) {
    if (!settings.csv_folder.empty()) document["csv_folder"] = settings.csv_folder;
    write_camera_keys(settings, document);
    write_read_options(settings.reads, document);
    write_sending_keys(settings, document);
    write_length_limits(settings.length_limits, document);
    write_scan_area_keys(settings, document);
    write_ui_language_key(settings, document);
}

// Writes straight into the caller's settings: an absent key leaves its member as it was, and a
// throw leaves the keys handled before it in place. The order of the blocks therefore decides what
// survives a bad value.
void apply_document(const Json& document, Settings& settings, std::vector<RefusedValue>& refused) {
    // Valid JSON that is not an object, such as [] or 3, changes nothing and counts as no failure.
    if (!document.is_object()) return;
    if (auto it = document.find("camera_id"); it != document.end())
        settings.camera_id = as_text(*it);
    if (auto it = document.find("auto_save"); it != document.end())
        settings.auto_save = as_truth_value(*it, "auto_save");
    if (auto it = document.find("display_duration"); it != document.end())
        settings.display_duration = as_text(*it);
    if (auto it = document.find("allow_duplicate"); it != document.end())
        settings.allow_duplicate = as_truth_value(*it, "allow_duplicate");
    if (auto it = document.find("code_types"); it != document.end()) {
        if (!it->is_object()) throw std::runtime_error("\"code_types\" is not an object");
        // A name that display_name_index does not know is skipped before its value is looked at,
        // so even an unusable value there does no harm to the load. Code types the object does not
        // mention keep their switches.
        for (const auto& [name, value] : it->items())
            if (display_name_index(name))
                settings.code_types.set(name, as_truth_value(value, name));
    }
    if (auto it = document.find("one_row_per_code"); it != document.end())
        settings.one_row_per_code = as_truth_value(*it, "one_row_per_code");
    if (auto it = document.find("read_sound"); it != document.end())
        settings.read_sound = as_truth_value(*it, "read_sound");
    if (auto it = document.find("type_into_focus"); it != document.end())
        settings.type_into_focus = as_truth_value(*it, "type_into_focus");
    if (auto it = document.find("type_suffix"); it != document.end()) {
        // An unknown suffix ends the load, whereas an unknown "ui_language" further on is only
        // refused.
        const auto suffix = typing_suffix_named(as_text(*it));
        if (!suffix)
            throw std::runtime_error("\"type_suffix\" is not one of enter, tab, none: " +
                                     it->dump());
        settings.type_suffix = *suffix;
    }
    apply_optional_keys(document, settings, refused);
}

}  // namespace

void apply_settings_bytes(std::string_view bytes, Settings& settings,
                          std::vector<RefusedValue>* refused) {
    // Editors may save one; it is not part of the JSON text.
    if (bytes.starts_with(UTF8_BYTE_ORDER_MARK)) bytes.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    // Checked ahead of the parser, so wrongly encoded files get this message and not a syntax
    // error. Up to the end of the parse, no setting has been changed.
    if (!is_valid_utf8(bytes)) throw std::runtime_error("the file is not valid UTF-8");
    // Takes the refused values when the caller passed no list; they are then dropped.
    std::vector<RefusedValue> ignored;
    apply_document(parse_shallow(bytes), settings, refused ? *refused : ignored);
}

SettingsIoResult load_settings(const std::filesystem::path& path, Settings& settings) {
    SettingsIoResult result;
    std::error_code ec;
    // A missing file is not an error: ok stays true and file_found alone tells the caller.
    if (!std::filesystem::exists(path, ec)) {
        result.file_found = false;
        return result;
    }
    try {
        std::string bytes;
        if (auto error = read_regular_file(path, MAX_SETTINGS_FILE_BYTES, bytes))
            throw std::runtime_error("cannot read " + path.string() + ": " + *error);
        // The list inside the result is filled directly, so values refused before a later throw
        // are still reported along with the error.
        apply_settings_bytes(bytes, settings, &result.refused);
        diag("[設定] 設定ファイルを読み込みました: " + path.string());
    } catch (const std::exception& e) {
        result.ok = false;
        result.error = e.what();
        diag(std::string("[設定] 設定ファイル読み込みエラー: ") + e.what());
    }
    return result;
}

std::string settings_document(const Settings& settings) {
    Json code_types = Json::object();
    // Every switch is written, on or off, under its display name. Position i must mean the same
    // code type in DISPLAY_NAMES and in code_types, or the switches would be saved under the wrong
    // names.
    for (std::size_t i = 0; i < DISPLAY_NAMES.size(); ++i)
        code_types[std::string(DISPLAY_NAMES[i])] = settings.code_types.at(i);
    Json document = Json::object();
    document["camera_id"] = settings.camera_id;
    document["auto_save"] = settings.auto_save;
    document["display_duration"] = settings.display_duration;
    document["allow_duplicate"] = settings.allow_duplicate;
    document["code_types"] = std::move(code_types);
    document["one_row_per_code"] = settings.one_row_per_code;
    document["read_sound"] = settings.read_sound;
    document["type_into_focus"] = settings.type_into_focus;
    document["type_suffix"] = std::string(setting_name(settings.type_suffix));
    // Must stay last, so that the basic keys keep their places whatever optional keys are set.
    write_optional_keys(settings, document);
    // Invalid UTF-8 cannot come from the entries; replace rather than fail if it ever does.
    return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

KeptAside keep_settings_file_aside(const std::filesystem::path& path, TimePoint now) {
    const std::string base = path.filename().string() + ".unreadable-" +
                             format_local_time(now, "%Y%m%d-%H%M%S");
    KeptAside kept;
    std::error_code ec;
    // The first try has no number, the second ends in "-2" and the last in "-99"; after that the
    // function gives up.
    for (int n = 1; n < 100; ++n) {
        std::filesystem::path candidate =
            path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
        // The check is needed because rename replaces an existing file, which would lose a copy
        // set aside earlier.
        if (std::filesystem::exists(candidate, ec)) continue;
        std::filesystem::rename(path, candidate, ec);
        // A failed rename ends the search at once; no further name is tried.
        if (ec) {
            kept.error = ec.message();
            return kept;
        }
        // Set only after the rename succeeded, so a path that is not empty means the file has
        // moved.
        kept.path = std::move(candidate);
        diag("[設定] 読み込めない設定ファイルを退避しました: " + kept.path.string());
        return kept;
    }
    kept.error = "no free name beside " + path.string();
    return kept;
}

SettingsIoResult save_settings(const std::filesystem::path& path, const Settings& settings) {
    SettingsIoResult result;
    try {
        // The whole text is built before the disk is touched, so an exception here leaves both
        // folder and file as they were.
        const std::string document = settings_document(settings);
        // The user's configuration folder may not exist before the first save; a folder that
        // cannot be made shows as the write's failure.
        std::error_code ignored;
        if (path.has_parent_path())
            std::filesystem::create_directories(path.parent_path(), ignored);
        if (auto error = write_file_atomically(path, document)) {
            result.ok = false;
            result.error = *error;
        }
    } catch (const std::exception& e) {
        result.ok = false;
        result.error = e.what();
    }
    // Both kinds of failure, a reported write error and an exception, meet here and are logged in
    // one place.
    if (result.ok)
        diag("[設定] 設定ファイルを保存しました: " + path.string());
    else
        diag("[設定] 設定ファイル保存エラー: " + result.error);
    return result;
}

}  // namespace quorvel
