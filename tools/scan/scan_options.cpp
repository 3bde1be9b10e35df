#include "scan/scan_options.h"

#include <charconv>
#include <sstream>

namespace quorvel::scan {

const char* const USAGE =
    "usage: quorvel-scan [options] PATH...\n"
    "       quorvel-scan [options] --camera N\n"
    "\n"
    "Reads barcodes and 2D codes from images, folders (recursively, in sorted order) and videos\n"
    "with the same pipeline as the window. One line per read: PATH<TAB>LABEL<TAB>DATA.\n"
    "\n"
    "  --camera N          scan camera N until interrupted (Ctrl-C)\n"
    "  --frames N          frames per still image (default 3)\n"
    "  --continuous        keep repeats and ITF counts from one image to the next\n"
    "  --json              JSON Lines: path, frame, time, label, data, polygon\n"
    "  --settings FILE     code type switches and allow-duplicate from a settings file\n"
    "  --without LIST      run as if engines were absent: zbar,zxing,dmtx,pdf417,opencv-barcode,\n"
    "                      regions (the region stage)\n"
    "  --log DIR           append every read to the daily CSV log in DIR\n"
    "  --expect            evaluate against NAME.txt beside each image (empty: no code)\n"
    "  --csv-report FILE   with --expect: write the per-image rows to FILE\n"
    "  --in-process        run the engines in this process instead of worker processes\n"
    "  -h, --help          this text\n";

namespace {

std::optional<int> parse_int(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::variant<ScanOptions, UsageError> parse_scan_options(const std::vector<std::string>& args) {
    ScanOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--camera" || arg == "--frames") {
            auto text = value();
            auto number = text ? parse_int(*text) : std::nullopt;
            if (!number || *number < (arg == "--frames" ? 1 : 0))
                return UsageError{arg + " needs a number" + (arg == "--frames" ? " of at least 1" : "")};
            if (arg == "--camera")
                options.camera = *number;
            else
                options.frames_per_image = *number;
        } else if (arg == "--settings" || arg == "--log" || arg == "--csv-report") {
            auto text = value();
            if (!text) return UsageError{arg + " needs a path"};
            (arg == "--settings" ? options.settings_file
             : arg == "--log"    ? options.log_dir
                                 : options.csv_report) = *text;
        } else if (arg == "--without") {
            auto text = value();
            if (!text) return UsageError{"--without needs a list of engines"};
            std::stringstream list(*text);
            for (std::string name; std::getline(list, name, ',');) {
                if (!ENGINE_NAMES.contains(name)) return UsageError{"unknown engine: " + name};
                options.without.insert(name);
            }
        } else if (arg == "--continuous") {
            options.continuous = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--expect") {
            options.expect = true;
        } else if (arg == "--in-process") {
            options.in_process = true;
        } else if (arg == "-h" || arg == "--help") {
            return UsageError{};
        } else if (arg.starts_with("--")) {
            return UsageError{"unknown option: " + arg};
        } else {
            options.paths.push_back(arg);
        }
    }
    if (options.paths.empty() && !options.camera) return UsageError{"no input given"};
    if (!options.paths.empty() && options.camera) return UsageError{"--camera takes no paths"};
    if (options.csv_report && !options.expect) return UsageError{"--csv-report needs --expect"};
    return options;
}

}  // namespace quorvel::scan
