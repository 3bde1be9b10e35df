/*
 * Turns the command line into a ScanOptions, or into a UsageError that says what is wrong. One
 * pass over the arguments handles each option by itself: it takes the option's value where it
 * needs one, checks it and stores it, and the first bad one ends the parse. Rules that involve two
 * options are checked after the pass, so options and paths can be given in any order. Nothing is
 * opened or read here; the paths, files and addresses are only stored. An empty error message
 * stands for a request for help.
 */
#include "scan/scan_options.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "scan/work_list.h"

namespace quorvel::scan {

// One string, joined from the literals by the compiler, so each line needs its own \n. The text
// repeats facts kept elsewhere: the defaults in ScanOptions, the names in ENGINE_NAMES and the
// options parse_scan_options accepts. A change to one of those has to be made here too.
const char* const USAGE =
    "usage: quorvel-scan [options] PATH...\n"
    "       quorvel-scan [options] --camera SOURCE\n"
    "\n"
    "Reads barcodes and 2D codes from images, folders (recursively, in sorted order) and videos\n"
    "with the same pipeline as the window. One line per read: PATH<TAB>LABEL<TAB>DATA, in the\n"
    "order of the inputs. A PATH of - is a work list: the paths on standard input, one a line.\n"
    "\n"
    "  --jobs N            read N inputs side by side, each job with engines of its own\n"
    "                      (default: one per processor core); the output is the same for any\n"
    "                      N. --log, --publish and --continuous read with one job, so that\n"
    "                      rows reach the log and the outbox in input order\n"
    "  -0                  the work list - is NUL-separated (find -print0), not one a line\n"
    "  --shard K/N         read only inputs K, K+N, K+2N, ... of the expanded list (1 <= K <= N):\n"
    "                      the N shards together are the whole, for runs on several machines\n"
    "  --resume FILE       write the JSON Lines (implies --json) to FILE, appending; inputs FILE\n"
    "                      already answers are skipped, and the records of an input cut off\n"
    "                      mid-write are removed from it first, so that it is read again\n"
    "  --quiet             no progress line on a terminal\n"
    "  --no-code-ok        end with 0, not 4, when no input holds a code\n"
    "  --camera SOURCE     scan a camera until interrupted (Ctrl-C): its number (0 is the first,\n"
    "                      /dev/video0), a device path, a video file played at its own rate,\n"
    "                      or a stream address (rtsp://..., http://...)\n"
    "  --frames N          frames per still image (default 3)\n"
    "  --thorough          read every still with its whole burst, every engine and the region\n"
    "                      stage, even where the first cheap read already explains the picture\n"
    "  --noisy-burst[=SEED]  make each frame of a still's burst a different camera frame: shaken\n"
    "                      by up to a pixel, with fresh sensor noise (sigma 4); repeatable for\n"
    "                      a SEED (default 1)\n"
    "  --continuous        keep repeats and ITF counts from one image to the next\n"
    "  --json              JSON Lines: path, frame, time, label, data, polygon, and for GS1\n"
    "                      data \"gs1\": its fields (ai, name, value) or why it is invalid;\n"
    "                      an input read to its end closes: {\"path\",\"done\":true,\"reads\"}\n"
    "  --settings FILE     code type switches and allow-duplicate from a settings file\n"
    "  --without LIST      run as if engines were absent: zbar,zxing,dmtx,pdf417,opencv-barcode,\n"
    "                      regions (the region stage)\n"
    "  --log DIR           append every read to the daily CSV log in DIR\n"
    "  --expect            evaluate against NAME.txt beside each image (empty: no code)\n"
    "  --csv-report FILE   with --expect: write the per-image rows to FILE\n"
    "  --in-process        run the engines in this process instead of worker processes\n"
    "  --one-row-per-code  one line per code (the default): a code read by several engines or\n"
    "                      spelt two ways (UPC-A in 12 or 13 digits) once, under the display\n"
    "                      name of its code type (QR Code, Code-128, ...)\n"
    "  --one-row-per-label one line per engine label and text, as the engines spell them\n"
    "  --explain           on standard error, what became of each read and why: published,\n"
    "                      a repeat, held (waiting for which evidence) or dropped (by which rule),\n"
    "                      with its engine, view, frame and the engines that read its code\n"
    "  --scan-area L,T,W,H read only this part of each image or frame: left, top, width and\n"
    "                      height as shares (0 to 1) of the unmirrored picture; outlines stay\n"
    "                      in the whole picture's pixels\n"
    "  --code39-full-ascii read Code-39 as Full ASCII (\"+A\" is \"a\"), for every engine\n"
    "  --engine-logs       keep the engines' and OpenCV's own warnings on standard error\n"
    "  --rules LIST        screening rules in force: all (default), none, or rule names\n"
    "  --compare-rules     with --expect: figures with no rules, all rules, and each one off\n"
    "  --publish ADDRESS   also send every read, through the outbox, to an MQTT broker\n"
    "                      (mqtt://host[:port][/topic], mqtts://...) or a web address\n"
    "                      (https://...); the password or token comes from the keyring or\n"
    "                      the environment variable QUORVEL_SEND_SECRET\n"
    "  --station NAME      the station name the reads carry (default: the host name)\n"
    "  --publish-user NAME MQTT user name\n"
    "  --publish-ca FILE   trust this CA file instead of the system's authorities\n"
    "  --publish-wait S    at the end, wait up to S seconds for the outbox to empty (default 10)\n"
    "  --outbox FILE       the outbox file (default: the one the window uses)\n"
    "  -h, --help          this text\n"
    "\n"
    "While standard error is a terminal, a line there shows the files done, the codes found,\n"
    "files per second and the time left.\n";

namespace {

// Reads the whole text as one decimal number of the given type, or gives nothing. For an int, "12"
// gives 12, while "", "12x", " 12", "+12" and "99999999999" give nothing. An unsigned type refuses
// "-1" as well instead of wrapping it to a huge value. Limits such as "at least 1" are left to the
// caller.
template <typename Number>
std::optional<Number> parse_number(const std::string& text) {
    Number value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character that does not fit, so "12x" would
    // pass as 12 if the end were not compared. A number too large for the type comes back as an
    // error in ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::variant<ScanOptions, UsageError> parse_scan_options(const std::vector<std::string>& args) {
    ScanOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A reference to the option itself: it stays on the option when value() moves i on, so
        // messages built from arg afterwards still name the option and not its value.
        const std::string& arg = args[i];
        // Takes the argument after the option and moves i past it, so the loop does not see it
        // again as an option or path. It is taken as it stands, even with a leading dash: in
        // "--publish-wait -1" the -1 is the value and is then refused by the range check. To be
        // called once per option, since a second call would take one argument more. Gives nothing
        // at the end of the list.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--camera") {
            auto text = value();
            // A missing value and one that names no camera source both end as an empty optional,
            // so one message serves for the two.
            options.camera = text ? parse_camera_source(*text) : std::nullopt;
            if (!options.camera)
                return UsageError{
                    "--camera needs a camera number, device path, video file or stream address"};
        } else if (arg == "--frames") {
            auto text = value();
            auto number = text ? parse_number<int>(*text) : std::nullopt;
            if (!number || *number < 1) return UsageError{"--frames needs a number of at least 1"};
            options.frames_per_image = *number;
        } else if (arg == "--noisy-burst" || arg.starts_with("--noisy-burst=")) {
            // The argument is either the bare option, which has no equals sign and gets seed 1, or
            // the form with a seed. In "--noisy-burst=7" the sign is at 13 and the seed is the
            // text from 14 on. "--noisy-burst=" leaves an empty text, which is refused rather than
            // read as 1. The seed is never taken from the next argument, so a path may follow the
            // bare option.
            const auto equals = arg.find('=');
            const auto seed = equals == std::string::npos
                                  ? std::optional<std::uint64_t>(1)
                                  : parse_number<std::uint64_t>(arg.substr(equals + 1));
            if (!seed) return UsageError{"--noisy-burst=SEED needs a whole number"};
            options.noisy_burst_seed = seed;
        } else if (arg == "--publish" || arg == "--station" || arg == "--outbox" ||
                   arg == "--publish-user" || arg == "--publish-ca") {
            auto text = value();
            // The five options differ only in where their text goes. The chain below picks that
            // member and assigns to it, with the last branch standing for --publish-ca, so a new
            // option added to the condition above also needs a branch of its own. When an option
            // is repeated, the last value holds.
            if (!text) return UsageError{arg + " needs a value"};
            (arg == "--publish"        ? options.publish
             : arg == "--station"      ? options.station
             : arg == "--outbox"       ? options.outbox
             : arg == "--publish-user" ? options.publish_user
                                       : options.publish_ca) = *text;
        } else if (arg == "--publish-wait") {
            auto text = value();
            auto number = text ? parse_number<int>(*text) : std::nullopt;
            // Zero is allowed, unlike for --frames and --jobs.
            if (!number || *number < 0)
                return UsageError{"--publish-wait needs a number of seconds"};
            options.publish_wait_seconds = *number;
        } else if (arg == "--jobs") {
            auto text = value();
            // Parsed as unsigned, so a negative count fails as text and never reaches the
            // comparison. Without --jobs the member stays empty, which lets the user of the
            // options tell a chosen number from the default.
            auto number = text ? parse_number<unsigned>(*text) : std::nullopt;
            if (!number || *number < 1) return UsageError{"--jobs needs a number of at least 1"};
            options.jobs = *number;
        } else if (arg == "--shard") {
            auto text = value();
            options.shard = text ? parse_shard(*text) : std::nullopt;
            if (!options.shard)
                return UsageError{"--shard needs K/N, whole numbers with 1 <= K <= N"};
        } else if (arg == "--resume") {
            auto text = value();
            if (!text || text->empty()) return UsageError{"--resume needs a file"};
            options.resume = *text;
            // No option sets json back to false, so this holds wherever --resume stands among the
            // arguments.
            options.json = true;
        } else if (arg == "-0") {
            // Only noted here; whether the paths include the work list is known after the loop.
            options.nul_separated = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--no-code-ok") {
            options.no_code_ok = true;
        } else if (arg == "--settings" || arg == "--log" || arg == "--csv-report") {
            auto text = value();
            // As with the text options above, the last branch of the chain stands for the
            // remaining option, here --csv-report.
            if (!text) return UsageError{arg + " needs a path"};
            (arg == "--settings" ? options.settings_file
             : arg == "--log"    ? options.log_dir
                                 : options.csv_report) = *text;
        } else if (arg == "--without") {
            auto text = value();
            if (!text) return UsageError{"--without needs a list of engines"};
            std::stringstream list(*text);
            // Splits at the commas without trimming, so "zbar, zxing" fails on " zxing" and
            // "zbar,,zxing" on the empty name, while a comma at the very end is harmless. Names
            // from a repeated --without add up in the set.
            for (std::string name; std::getline(list, name, ',');) {
                if (!ENGINE_NAMES.contains(name)) return UsageError{"unknown engine: " + name};
                options.without.insert(name);
            }
        } else if (arg == "--scan-area") {
            auto text = value();
            options.scan_area = text ? parse_scan_area(*text) : std::nullopt;
            // Two checks: the first catches text that does not parse, the second shares that parse
            // but make no usable area. The order matters, as the second reads the parsed value.
            if (!options.scan_area || scan_area_problem(*options.scan_area))
                return UsageError{
                    "--scan-area needs four shares L,T,W,H from 0 to 1, with a width and height "
                    "above 0 and left + width and top + height at most 1"};
        } else if (arg == "--rules") {
            auto text = value();
            if (!text) return UsageError{"--rules needs all, none or a list of rules"};
            // These two words count only as the whole value. In a list such as "all,NAME" the word
            // is looked up as a rule name like the others.
            if (*text == "all" || *text == "none") {
                options.rules = *text == "all" ? ALL_SCREEN_RULES : 0;
                continue;
            }
            // The default has all rules on, so the set is emptied first and then holds just the
            // rules listed. A later --rules therefore replaces an earlier one, where --without
            // adds to it.
            options.rules = 0;
            std::stringstream list(*text);
            for (std::string name; std::getline(list, name, ',');) {
                const auto rule = screen_rule_named(name);
                if (!rule) return UsageError{"unknown rule: " + name};
                // Rules are combined as bits of one mask, so naming a rule twice changes nothing.
                options.rules |= static_cast<unsigned>(*rule);
            }
        } else if (arg == "--compare-rules") {
            options.compare_rules = true;
        } else if (arg == "--continuous") {
            options.continuous = true;
        } else if (arg == "--thorough") {
            options.thorough = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--expect") {
            options.expect = true;
        } else if (arg == "--in-process") {
            options.in_process = true;
        } else if (arg == "--engine-logs") {
            options.engine_logs = true;
        } else if (arg == "--one-row-per-code") {
            options.one_row_per_code = true;
        } else if (arg == "--one-row-per-label") {
            // Of the two row options the last one given wins. With neither, the member stays empty
            // instead of true, so a default can still be told from a choice.
            options.one_row_per_code = false;
        } else if (arg == "--explain") {
            options.explain = true;
        } else if (arg == "--code39-full-ascii") {
            options.code39_full_ascii = true;
        } else if (arg == "-h" || arg == "--help") {
            // The empty message marks a request for help, as the other errors here all carry a
            // text. It returns at once: arguments after it are not looked at, but a mistake before
            // it is reported first.
            return UsageError{};
        } else if (arg.starts_with("-") && arg != WORK_LIST_PATH) {
            // There is no "--" to end the options, so a file whose name starts with a dash has to
            // be given with a folder in front, as in ./-scan.png.
            return UsageError{"unknown option: " + arg};
        } else {
            // The work list "-" also lands here and keeps its place among the other paths.
            options.paths.push_back(arg);
        }
    }
    // From here on the options are checked against each other. The first rule broken is the one
    // reported, so a command line with several conflicts shows them one at a time.
    if (options.paths.empty() && !options.camera) return UsageError{"no input given"};
    // Standard input is used up by the first reading, so a second "-" would find nothing left.
    if (std::count(options.paths.begin(), options.paths.end(), WORK_LIST_PATH) > 1)
        return UsageError{"the work list - can be read only once"};
    if (options.nul_separated &&
        std::count(options.paths.begin(), options.paths.end(), WORK_LIST_PATH) == 0)
        return UsageError{"-0 needs the work list - among the paths"};
    // Both work on a list of inputs: one takes a share of it, the other skips those already
    // answered. A camera has no such list.
    if (options.camera && (options.shard || options.resume))
        return UsageError{"--shard and --resume need paths, not --camera"};
    if (options.resume && options.expect)
        return UsageError{"--resume writes reads; it cannot be used with --expect"};
    if (options.resume && options.continuous)
        return UsageError{
            "--resume cannot be used with --continuous: the repeats of the inputs it skips "
            "would be forgotten"};
    // Together with the check for no input above, this leaves either paths or a camera, never both
    // and never neither.
    if (!options.paths.empty() && options.camera) return UsageError{"--camera takes no paths"};
    if (options.csv_report && !options.expect) return UsageError{"--csv-report needs --expect"};
    if (options.compare_rules && !options.expect)
        return UsageError{"--compare-rules needs --expect"};
    // --publish-wait is not among these: it is a plain number with a default, so the options do
    // not show whether it was given, and without --publish it passes.
    if (!options.publish && (options.station || options.outbox || options.publish_user ||
                             options.publish_ca))
        return UsageError{"--station, --outbox, --publish-user and --publish-ca need --publish"};
    return options;
}

}  // namespace quorvel::scan
