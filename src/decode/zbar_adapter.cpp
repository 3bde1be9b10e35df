#include "decode/zbar_adapter.h"

#include <zbar.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode/dispatch.h"
#include "decode/preprocess.h"
#include "decode/quiet_zone.h"
#include "decode/regions/held_place_views.h"
#include <opencv2/imgproc.hpp>
#include "decode/utf8.h"
#include "model/symbology.h"
#include "diagnostics/diagnostic_log.h"

#if QUORVEL_HAVE_ZXING
#include "decode/qr_text.h"
#endif

// In C++ zbar.h wraps its C API in namespace zbar; this file is the only one that sees it.
using namespace zbar;

namespace quorvel {

namespace {

constexpr double ZBAR_CLAHE_CLIP_LIMIT = 3.0;
constexpr long long FRAME_NOTE_INTERVAL = 100;
constexpr long long TYPE_LIST_INTERVAL = 10;

// The images one call decodes, in order; `pass` of a RawResult indexes this table.
enum Pass : int { WHOLE = 0, CLAHE = 1, OTSU = 2, SHARPEN = 3, HELD_PLACE = 4 };
constexpr std::array<std::string_view, 4> PASS_NAMES = {"全体", "CLAHE", "大津の二値化",
                                                        "シャープ化"};

// ZBar's enumerator names without the library prefix; these, not zbar_get_symbol_name's display
// texts ("EAN-13", "I2/5"), are what the switches and labels key on.
constexpr std::array<std::pair<zbar_symbol_type_t, std::string_view>, 21> ZBAR_TYPE_NAMES = {{
    {ZBAR_NONE, "NONE"},           {ZBAR_PARTIAL, "PARTIAL"},
    {ZBAR_EAN2, "EAN2"},           {ZBAR_EAN5, "EAN5"},
    {ZBAR_EAN8, "EAN8"},           {ZBAR_UPCE, "UPCE"},
    {ZBAR_ISBN10, "ISBN10"},       {ZBAR_UPCA, "UPCA"},
    {ZBAR_EAN13, "EAN13"},         {ZBAR_ISBN13, "ISBN13"},
    {ZBAR_COMPOSITE, "COMPOSITE"}, {ZBAR_I25, "I25"},
    {ZBAR_DATABAR, "DATABAR"},     {ZBAR_DATABAR_EXP, "DATABAR_EXP"},
    {ZBAR_CODABAR, "CODABAR"},     {ZBAR_CODE39, "CODE39"},
    {ZBAR_PDF417, "PDF417"},       {ZBAR_QRCODE, "QRCODE"},
    {ZBAR_SQCODE, "SQCODE"},       {ZBAR_CODE93, "CODE93"},
    {ZBAR_CODE128, "CODE128"},
}};

// Labels under which ZBar reads are recorded, and the symbology each one is; a name missing
// here is its own label and no switch governs it.
constexpr std::array<EngineLabel, 13> ZBAR_LABELS = {{
    {"I25", "ITF", Symbology::ITF},
    {"EAN13", "EAN-13", Symbology::EAN13},
    {"EAN8", "EAN-8", Symbology::EAN8},
    {"UPCA", "UPC-A", Symbology::UPCA},
    {"UPCE", "UPC-E", Symbology::UPCE},
    {"QRCODE", "QR Code", Symbology::QRCode},
    {"DATAMATRIX", "Data Matrix", Symbology::DataMatrix},
    {"CODE39", "Code-39", Symbology::Code39},
    {"CODE93", "Code-93", Symbology::Code93},
    {"CODE128", "Code-128", Symbology::Code128},
    {"CODABAR", "Codabar", Symbology::Codabar},
    {"AZTEC", "Aztec", Symbology::Aztec},
    {"PDF417", "PDF417", Symbology::PDF417},
}};

constexpr std::string_view PDF417_NAME = "PDF417";

constexpr std::size_t EAN13_LENGTH = 13;

std::string type_name_of(zbar_symbol_type_t type) {
    for (const auto& [value, name] : ZBAR_TYPE_NAMES)
        if (value == type) return std::string(name);
    return std::to_string(static_cast<int>(type));
}

// ZBar gives no symbology identifier, only a GS1 mark; this is the identifier a GS1 symbol of
// each type has, so that its reads are told from plain data as ZXing-C++'s are.
constexpr std::array<std::pair<zbar_symbol_type_t, std::string_view>, 3> ZBAR_GS1_IDENTIFIERS = {{
    {ZBAR_CODE128, "]C1"},
    {ZBAR_QRCODE, "]Q3"},
    {ZBAR_DATABAR_EXP, "]e0"},
}};

std::string gs1_symbology_id(const zbar_symbol_t* symbol) {
    if (!(zbar_symbol_get_modifiers(symbol) & (1u << ZBAR_MOD_GS1))) return {};
    for (const auto& [type, id] : ZBAR_GS1_IDENTIFIERS)
        if (type == zbar_symbol_get_type(symbol)) return std::string(id);
    return {};
}

std::string label_of(const std::string& name) {
    for (const EngineLabel& row : ZBAR_LABELS)
        if (row.name == name) return std::string(row.label);
    return name;
}

std::optional<Symbology> symbology_labelled(std::string_view label) {
    for (const EngineLabel& row : ZBAR_LABELS)
        if (row.label == label) return row.symbology;
    return std::nullopt;
}

std::optional<Symbology> symbology_named(const std::string& name) {
    for (const EngineLabel& row : ZBAR_LABELS)
        if (row.name == name) return row.symbology;
    return std::nullopt;
}

// A scanner of its own for every image: ZBar's decoders keep state from one scan line to the
// next (the halves of an EAN, a symbol cache), and a scanner reused across images lets the left
// half of one picture's code join the right half of the next picture's into a valid number that
// no picture shows. Creating one costs microseconds.
class FreshScanner {
  public:
    FreshScanner() : scanner_(zbar_image_scanner_create()) {
#if QUORVEL_HAVE_ZXING
        // QR bytes come back as they are; qr_bytes_as_text gives them the one text every
        // engine agrees on, where ZBar's own guess garbles Shift_JIS and Big5.
        if (scanner_) zbar_image_scanner_set_config(scanner_, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
#endif
    }
    ~FreshScanner() {
        if (scanner_) zbar_image_scanner_destroy(scanner_);
    }
    FreshScanner(const FreshScanner&) = delete;
    FreshScanner& operator=(const FreshScanner&) = delete;

    zbar_image_scanner_t* get() {
        if (!scanner_) throw std::runtime_error("zbar_image_scanner_create failed");
        return scanner_;
    }

  private:
    zbar_image_scanner_t* scanner_;
};

// The upright rectangle around ZBar's location points, as four corners.
std::optional<Polygon> rectangle_of(const zbar_symbol_t* symbol) {
    const unsigned n = zbar_symbol_get_loc_size(symbol);
    if (n == 0) return std::nullopt;
    int left = zbar_symbol_get_loc_x(symbol, 0), right = left;
    int top = zbar_symbol_get_loc_y(symbol, 0), bottom = top;
    for (unsigned i = 1; i < n; ++i) {
        const int x = zbar_symbol_get_loc_x(symbol, i), y = zbar_symbol_get_loc_y(symbol, i);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    const auto fx = [](int v) { return static_cast<float>(v); };
    return Polygon{
        {fx(left), fx(top)}, {fx(right), fx(top)}, {fx(right), fx(bottom)}, {fx(left), fx(bottom)}};
}

// Decodes one continuous 8-bit grey image and appends its symbols, tagged with `pass`.
void scan_into(const cv::Mat& grey, int pass, std::vector<RawResult>& out) {
    struct ImageDeleter {
        void operator()(zbar_image_t* image) const { zbar_image_destroy(image); }
    };
    std::unique_ptr<zbar_image_t, ImageDeleter> image(zbar_image_create());
    if (!image) throw std::runtime_error("zbar_image_create failed");
    zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image.get(), static_cast<unsigned>(grey.cols),
                        static_cast<unsigned>(grey.rows));
    // ZBar only reads the buffer, and the image dies before `grey` does.
    zbar_image_set_data(image.get(), grey.data, grey.total(), nullptr);

    FreshScanner scanner;
    if (zbar_scan_image(scanner.get(), image.get()) < 0)
        throw std::runtime_error("zbar_scan_image failed");

    for (const zbar_symbol_t* s = zbar_image_first_symbol(image.get()); s;
         s = zbar_symbol_next(s)) {
        RawResult r;
        r.data.assign(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
#if QUORVEL_HAVE_ZXING
        if (zbar_symbol_get_type(s) == ZBAR_QRCODE) r.data = qr_bytes_as_text(r.data);
#endif
        r.type_name = type_name_of(zbar_symbol_get_type(s));
        r.symbology = symbology_named(r.type_name);
        r.symbology_id = gs1_symbology_id(s);
        r.polygon = rectangle_of(s);
        r.pass = pass;
        r.engine = Engine::ZBar;
        out.push_back(std::move(r));
    }
}

bool holds_pdf417(const std::vector<RawResult>& results) {
    return std::any_of(results.begin(), results.end(),
                       [](const RawResult& r) { return r.type_name == PDF417_NAME; });
}

void note_pass(int pass, std::size_t before, std::size_t after) {
    if (after > before && diagnostics_enabled())
        diag("[ZBar] " + std::string(PASS_NAMES[pass]) + "処理で" + std::to_string(after - before) +
             "個追加検出");
}

void note_found_types(const std::vector<RawResult>& results) {
    if (results.empty()) {
        diag("[ZBar] 検出なし");
        return;
    }
    std::string names;
    for (const RawResult& r : results) names += (names.empty() ? "" : ", ") + r.type_name;
    diag("[ZBar] 検出タイプ: " + names);
}

std::string with_length(const std::string& label, const std::string& data) {
    return "[" + label + "] " + data + " (" + std::to_string(utf8_code_points(data)) + "文字)";
}

enum class Verdict { Accept, Drop };

// The EAN-13 leading-zero rule. ZBar's default symbologies leave UPC-A and UPC-E off, so it
// reports those symbols as 13-digit EAN-13 starting with 0; a user who switched EAN-13 off but
// kept a UPC switch on still gets them, under the UPC label. The first switch that is on wins.
struct LeadingZeroCase {
    std::string_view display_name;
    std::string_view note;  // diagnostic when the label changes
};
constexpr std::array<LeadingZeroCase, 3> LEADING_ZERO_CASES = {{
    {"EAN-13", ""},
    {"UPC-A", "[DEBUG] EAN-13無効、UPC-A有効のためUPC-Aとして処理"},
    {"UPC-E", "[DEBUG] EAN-13無効、UPC-E有効のためUPC-Eとして処理"},
}};

Verdict apply_leading_zero_rule(const CodeTypeSwitches& code_types, std::string& label) {
    for (const LeadingZeroCase& c : LEADING_ZERO_CASES) {
        if (!code_types[c.display_name]) continue;
        label = std::string(c.display_name);
        if (!c.note.empty()) diag(c.note);
        return Verdict::Accept;
    }
    diag("[DEBUG] EAN-13/UPC-A/UPC-E全て無効のためスキップ");
    return Verdict::Drop;
}

bool leading_zero_ean13(const std::string& name, const std::string& data) {
    return name == "EAN13" && utf8_code_points(data) == EAN13_LENGTH && data.front() == '0';
}

// The enable test; may relabel an EAN-13 under the leading-zero rule.
Verdict enable_test(const CodeTypeSwitches& code_types, const std::string& name,
                    const std::string& data, std::string& label) {
    if (leading_zero_ean13(name, data)) return apply_leading_zero_rule(code_types, label);
    if (name == "UPCE" && diagnostics_enabled()) diag("[DEBUG] UPC-Eとして検出: " + data);
    return _is_format_enabled(code_types, name) ? Verdict::Accept : Verdict::Drop;
}

void note_read(const std::string& label, const std::string& data) {
    if (!diagnostics_enabled()) return;
    if (label == "PDF417" || label == "Data Matrix")
        diag("[ZBar] ★★★ " + label + "検出成功 ★★★ " + with_length(label, data));
    else
        diag("[ZBar] 検出: " + with_length(label, data));
}

}  // namespace

bool probe_zbar(bool& supports_pdf417) {
    supports_pdf417 = std::strcmp(zbar_get_symbol_name(ZBAR_PDF417), "UNKNOWN") != 0;
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    if (!scanner) return false;
    zbar_image_scanner_destroy(scanner);
    return true;
}

namespace {

std::atomic<bool> g_parallel_passes{false};

using MakeImage = cv::Mat (*)(const cv::Mat&);

// The enhancement passes in list order. They help worn or low-contrast 1D codes; a PDF417
// already read makes the later ones pointless.
const std::array<std::pair<int, MakeImage>, 3> ENHANCEMENT_PASSES = {{
    {CLAHE, [](const cv::Mat& g) { return apply_clahe(g, ZBAR_CLAHE_CLIP_LIMIT); }},
    {OTSU, otsu_binarise},
    {SHARPEN, sharpen},
}};

std::vector<RawResult> decode_pass(const cv::Mat& grey, int pass) {
    std::vector<RawResult> found;
    if (pass == WHOLE)
        scan_into(grey, WHOLE, found);
    else
        for (const auto& [p, make_image] : ENHANCEMENT_PASSES)
            if (p == pass) scan_into(continuous(make_image(grey)), pass, found);
    return found;
}

// One pass after the other, each only while no PDF417 has been read.
void decode_in_order(const cv::Mat& grey, std::vector<RawResult>& results) {
    scan_into(grey, WHOLE, results);
    for (const auto& [pass, make_image] : ENHANCEMENT_PASSES) {
        if (holds_pdf417(results)) break;
        const std::size_t before = results.size();
        scan_into(continuous(make_image(grey)), pass, results);
        note_pass(pass, before, results.size());
    }
}

// All four images decoded on two threads, then merged as the in-order loop would have: a pass
// that follows a PDF417 is dropped. Each thread takes the next image still to do, heaviest first
// (CLAHE and sharpening amplify the background's noise), which keeps the two threads even.
void decode_side_by_side(const cv::Mat& grey, std::vector<RawResult>& results) {
    constexpr std::array<int, 4> HEAVIEST_FIRST = {CLAHE, SHARPEN, WHOLE, OTSU};
    std::array<std::vector<RawResult>, 4> by_pass;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < HEAVIEST_FIRST.size();)
            by_pass[HEAVIEST_FIRST[i]] = decode_pass(grey, HEAVIEST_FIRST[i]);
    };
    auto other = std::async(std::launch::async, work);
    work();
    other.get();

    results = std::move(by_pass[WHOLE]);
    for (int pass : {CLAHE, OTSU, SHARPEN}) {
        if (holds_pdf417(results)) break;
        const std::size_t before = results.size();
        results.insert(results.end(), std::make_move_iterator(by_pass[pass].begin()),
                       std::make_move_iterator(by_pass[pass].end()));
        note_pass(pass, before, results.size());
    }
}

}  // namespace

void set_zbar_passes_side_by_side(bool on) { g_parallel_passes = on; }

std::vector<RawResult> scan_with_zbar(const cv::Mat& grey) {
    std::vector<RawResult> found;
    if (!grey.empty()) scan_into(continuous(to_grey(grey)), WHOLE, found);
    return found;
}

// Marks the short ITF reads whose ends show a genuine symbol's quiet zone in the frame.
void look_for_quiet_zones(const cv::Mat& grey, std::vector<RawResult>& results) {
    for (RawResult& r : results) {
        if (!is_short_itf(r) || !r.polygon) continue;
        const cv::Rect box = cv::boundingRect(*r.polygon);
        r.quiet_zone = has_quiet_zone(grey, *r.polygon,
                                      std::max(box.width, box.height) / itf_modules(r.data.size()),
                                      ITF_QUIET_ZONE_MODULES);
    }
}

// The places where reads wait for a second witness, each read straightened: where another engine
// read a symbol of a still scene alone, this is the other engine's view of it.
void read_held_places(const FrameInput& input, const cv::Mat& grey,
                      std::vector<RawResult>& results) {
    for (const Polygon& spot : input.held_spots)
        for (RawResult& read : read_held_place(grey, spot, scan_with_zbar)) {
            read.pass = HELD_PLACE;
            results.push_back(std::move(read));
        }
}

EngineOutcome read_with_zbar(const FrameInput& input) {
    EngineOutcome outcome;
    if (input.frame_count % FRAME_NOTE_INTERVAL == 0 && diagnostics_enabled())
        diag("[ZBar] フレーム" + std::to_string(input.frame_count) + "を処理中");
    try {
        if (input.frame.empty()) return outcome;
        const cv::Mat grey = continuous(to_grey(input.frame));
        if (g_parallel_passes)
            decode_side_by_side(grey, outcome.results);
        else
            decode_in_order(grey, outcome.results);
        look_for_quiet_zones(grey, outcome.results);
        read_held_places(input, grey, outcome.results);
        if (input.frame_count % TYPE_LIST_INTERVAL == 0 && diagnostics_enabled())
            note_found_types(outcome.results);
        outcome.read_count = static_cast<int>(outcome.results.size());
    } catch (const std::exception& e) {
        return EngineOutcome{{}, 0, true, e.what()};
    }
    return outcome;
}

void type_zbar_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                     std::vector<Read>& reads) {
    if (outcome.results.empty()) return;
    if (diagnostics_enabled())
        diag("[ZBar] " + std::to_string(outcome.results.size()) + "個のコードを検出");
    try {
        for (const RawResult& result : outcome.results) {
            std::string data = utf8_drop_invalid(result.data);
            const std::string& name = result.type_name;
            std::string label = label_of(name);
            if (diagnostics_enabled()) diag("[ZBar] 結果: " + with_length(label, data));
            const bool off = enable_test(typing.code_types, name, data, label) == Verdict::Drop;
            if (!off) note_read(label, data);
            // By its label: the leading-zero rule may have logged an EAN-13 as the UPC-A it is.
            const std::optional<Symbology> symbology = symbology_labelled(label);
            Witness witness = typing.witness;
            if (result.pass == HELD_PLACE) witness.source = HELD_PLACE_VIEW;
            reads.push_back(Read{symbology, std::move(label), std::move(data), result.polygon,
                                 witness, off});
        }
    } catch (const std::exception& e) {
        diag(std::string("[ZBar] エラー: ") + e.what());
    }
}

}  // namespace quorvel
