#include "decode/read_screen.h"

#include <algorithm>
#include <cctype>

#include <opencv2/imgproc.hpp>

#include "decode/dispatch.h"
#include "decode/opencv_barcode_adapter.h"
#include "decode/regions/region_stage.h"
#include "decode/utf8.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

constexpr std::string_view ITF_KEY = "ITF";
constexpr std::string_view EAN_UPC_KEY = "EAN/UPC";
constexpr std::string_view CODE39_KEY = "CODE39";
// Pixels added around each outline before the overlap test.
constexpr int OUTLINE_MARGIN_PX = 4;
// A 13-digit EAN-13 text of "0" and a 12-digit UPC-A text name the same product.
constexpr std::size_t UPCA_DIGITS = 12;

// Upper-cased, punctuation-free engine names that differ from the key they stand for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> SYMBOLOGY_ALIASES = {{
    {"I25", ITF_KEY},
    {"EAN13", EAN_UPC_KEY},
    {"EAN8", EAN_UPC_KEY},
    {"UPCA", EAN_UPC_KEY},
    {"UPCE", EAN_UPC_KEY},
    {"ISBN13", EAN_UPC_KEY},
    {"MICROQRCODE", "QRCODE"},
    {"MICROPDF417", "PDF417"},
}};

// The engines whose ITF reads pass the ITF gate (the region stage's reads are those of ZXing-C++
// and ZBar on straightened regions); the others publish theirs as they are.
bool gated_itf(AdapterId adapter, const std::string& symbology) {
    return symbology == ITF_KEY && (adapter == AdapterId::ZBar || adapter == AdapterId::ZXing ||
                                    adapter == AdapterId::Regions);
}

cv::Rect padded_box(const Polygon& outline) {
    cv::Rect box = cv::boundingRect(outline);
    box.x -= OUTLINE_MARGIN_PX;
    box.y -= OUTLINE_MARGIN_PX;
    box.width += 2 * OUTLINE_MARGIN_PX;
    box.height += 2 * OUTLINE_MARGIN_PX;
    return box;
}

void note_dropped(std::string_view rule, AdapterId adapter, const std::string& text) {
    if (diagnostics_enabled())
        diag("[読取除外] " + std::string(rule) + " " + std::string(adapter_name(adapter)) + ": " +
             text);
}

// An ITF or Code-39 text holding another text of its symbology is its whole, not a second text
// for it: the part is what an engine read of a tilted symbol before another read all of it.
// Neither symbology carries a check that a part would fail. (A Codabar text holding another is
// the same code with its start and stop characters: a second text.)
bool whole_of(const auto& read, const auto& part) {
    return (read.symbology == ITF_KEY || read.symbology == CODE39_KEY) &&
           read.text.size() > part.text.size() && read.text.find(part.text) != std::string::npos;
}

// Whether the rows that agreed on a read span less than `share` of its length. ZXing-C++
// gives a linear read as the quadrilateral of the first and last row that decoded it.
bool thinner_than(const Polygon& outline, double share) {
    const cv::Size2f size = cv::minAreaRect(outline).size;
    return std::min(size.width, size.height) < share * std::max(size.width, size.height);
}

std::string_view name_of(ScreenRule rule) {
    for (const ScreenRuleName& r : SCREEN_RULES)
        if (r.rule == rule) return r.name;
    return "?";
}

}  // namespace

std::optional<ScreenRule> screen_rule_named(std::string_view name) {
    for (const ScreenRuleName& r : SCREEN_RULES)
        if (r.name == name) return r.rule;
    return std::nullopt;
}

bool same_product(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::string& longer = a.size() > b.size() ? a : b;
    const std::string& shorter = a.size() > b.size() ? b : a;
    return shorter.size() == UPCA_DIGITS && longer.size() == UPCA_DIGITS + 1 &&
           longer.front() == '0' && longer.compare(1, std::string::npos, shorter) == 0;
}

std::string symbology_key(std::string_view type_name) {
    std::string key;
    for (char c : type_name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& [alias, canonical] : SYMBOLOGY_ALIASES)
        if (key == alias) return std::string(canonical);
    return key;
}

bool outlines_overlap(const Polygon& a, const Polygon& b) {
    if (a.empty() || b.empty()) return false;
    return (padded_box(a) & padded_box(b)).area() > 0;
}

bool ReadScreen::Sighting::by_zxing() const {
    return adapter == AdapterId::ZXing ||
           (adapter == AdapterId::Regions && region_engine == REGION_ZXING_PASS);
}

bool ReadScreen::Sighting::by_zbar() const {
    return adapter == AdapterId::ZBar ||
           (adapter == AdapterId::Regions && region_engine == REGION_ZBAR_PASS);
}

void ReadScreen::clear() {
    frame_ = -1;
    earlier_.clear();
    itf_sighted_.clear();
    read_elsewhere_.clear();
    zxing_itf_.clear();
    itf_recent_.clear();
    zxing_ran_ = false;
}

void ReadScreen::begin_frame(long long frame_count) {
    if (frame_count == frame_) return;
    frame_ = frame_count;
    earlier_.clear();
    itf_sighted_.clear();
    zxing_ran_ = false;
    const auto stale = [&](const auto& entry) {
        return frame_count - entry.second > BACKING_FRAMES;
    };
    std::erase_if(read_elsewhere_, stale);
    std::erase_if(zxing_itf_, stale);
    std::erase_if(itf_recent_, stale);
}

EngineOutcome ReadScreen::screen(AdapterId adapter, const EngineOutcome& outcome,
                                 long long frame_count) {
    begin_frame(frame_count);
    // The second looks at OpenCV's reads are evidence, never candidates for publication.
    const auto second_look = [&](const RawResult& r) {
        return adapter == AdapterId::OpenCvBarcode && r.pass == OPENCV_SECOND_LOOK_PASS;
    };
    const auto sighting = [&](const RawResult& r) {
        return Sighting{adapter, adapter == AdapterId::Regions ? r.pass : 0,
                        symbology_key(r.type_name), utf8_drop_invalid(r.data), r.polygon};
    };
    second_looks_.clear();
    std::vector<RawResult> candidates;
    std::vector<Sighting> own;
    for (const RawResult& r : outcome.results) {
        if (second_look(r)) {
            second_looks_.push_back(sighting(r));
            continue;
        }
        candidates.push_back(r);
        own.push_back(sighting(r));
    }
    if (adapter == AdapterId::ZXing) zxing_ran_ = true;

    EngineOutcome kept{{}, outcome.read_count, outcome.failed, outcome.failure};
    std::vector<bool> let_by(own.size(), false);
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (!keeps(adapter, i, own)) continue;
        let_by[i] = true;
        kept.results.push_back(candidates[i]);
        if (own[i].by_zxing() && own[i].symbology == ITF_KEY) zxing_itf_[own[i].text] = frame_;
    }

    for (std::size_t i = 0; i < own.size(); ++i) {
        Sighting& s = own[i];
        // An OpenCV read nothing backed is no evidence of a symbol: it would otherwise make a
        // later engine's right read of that spot a second text, or an ITF on another symbol.
        if (adapter == AdapterId::OpenCvBarcode && !let_by[i]) continue;
        if (s.symbology == ITF_KEY && !s.text.empty()) itf_recent_[s.text] = frame_;
        if (adapter != AdapterId::OpenCvBarcode && !s.text.empty()) read_elsewhere_[s.text] = frame_;
        earlier_.push_back(std::move(s));
    }
    return kept;
}

bool ReadScreen::keeps(AdapterId adapter, std::size_t index, const std::vector<Sighting>& own) {
    const Sighting& read = own[index];
    const auto drop = [&](ScreenRule rule) {
        note_dropped(name_of(rule), adapter, read.text);
        return false;
    };
    if (on(ScreenRule::EmptyText) && read.text.empty()) return drop(ScreenRule::EmptyText);
    if (gated_itf(adapter, read.symbology)) {
        if (on(ScreenRule::ItfFragment) && itf_fragment(read, own))
            return drop(ScreenRule::ItfFragment);
        if (on(ScreenRule::ItfOnOtherSymbol) && lies_on_other_symbol(read, own))
            return drop(ScreenRule::ItfOnOtherSymbol);
        if (on(ScreenRule::ItfSliver) && itf_sliver(read, own)) {
            // A sliver backs no ZBar read of the same part, even one it backed a frame before.
            zxing_itf_.erase(read.text);
            return drop(ScreenRule::ItfSliver);
        }
        if (on(ScreenRule::UnbackedShortItf) && unbacked_short_itf(read))
            return drop(ScreenRule::UnbackedShortItf);
        if (on(ScreenRule::ItfOncePerFrame) && !itf_sighted_.insert(read.text).second)
            return drop(ScreenRule::ItfOncePerFrame);
    }
    if (adapter == AdapterId::OpenCvBarcode && on(ScreenRule::UnbackedOpenCvRead) && !backed(read))
        return drop(ScreenRule::UnbackedOpenCvRead);
    if (adapter == AdapterId::OpenCvBarcode && on(ScreenRule::ContradictedOpenCvRead) &&
        contradicted(read))
        return drop(ScreenRule::ContradictedOpenCvRead);
    if (on(ScreenRule::SecondText) && second_text(index, own)) return drop(ScreenRule::SecondText);
    return true;
}

bool ReadScreen::itf_fragment(const Sighting& read, const std::vector<Sighting>& own) const {
    const auto contains_it = [&](const Sighting& other) {
        return other.symbology == ITF_KEY && other.text.size() > read.text.size() &&
               other.text.find(read.text) != std::string::npos;
    };
    if (frame_has(own, contains_it)) return true;
    return std::any_of(itf_recent_.begin(), itf_recent_.end(), [&](const auto& entry) {
        return entry.first.size() > read.text.size() &&
               entry.first.find(read.text) != std::string::npos;
    });
}

bool ReadScreen::lies_on_other_symbol(const Sighting& read,
                                      const std::vector<Sighting>& own) const {
    if (!read.outline) return false;
    return frame_has(own, [&](const Sighting& other) {
        return other.symbology != read.symbology && !other.text.empty() && other.outline &&
               outlines_overlap(*read.outline, *other.outline);
    });
}

bool ReadScreen::itf_sliver(const Sighting& read, const std::vector<Sighting>& own) const {
    if (!read.by_zxing() || read.text.size() >= ITF_14_DIGITS || !read.outline ||
        !thinner_than(*read.outline, MIN_ITF_ROW_SPAN))
        return false;
    const auto unexplained = [&](const std::string& other) {
        return !other.empty() && read.text.find(other) == std::string::npos;
    };
    const auto unexplained_itf = [&](const Sighting& s) {
        return s.symbology == ITF_KEY && unexplained(s.text);
    };
    return frame_has(own, unexplained_itf) ||
           std::any_of(itf_recent_.begin(), itf_recent_.end(),
                       [&](const auto& entry) { return unexplained(entry.first); });
}

bool ReadScreen::unbacked_short_itf(const Sighting& read) const {
    return read.by_zbar() && zxing_ran_ && read.text.size() < ITF_14_DIGITS &&
           !zxing_itf_.contains(read.text);
}

bool ReadScreen::backed(const Sighting& read) const {
    for (const auto& [text, frame] : read_elsewhere_)
        if (same_product(text, read.text)) return true;
    if (!read.outline) return false;
    return !lies_on_other_symbol(read, {});
}

bool ReadScreen::contradicted(const Sighting& read) const {
    if (!read.outline) return false;
    return std::any_of(second_looks_.begin(), second_looks_.end(), [&](const Sighting& look) {
        return !look.text.empty() && !same_product(look.text, read.text) && look.outline &&
               outlines_overlap(*read.outline, *look.outline);
    });
}

bool ReadScreen::second_text(std::size_t index, const std::vector<Sighting>& own) const {
    const Sighting& read = own[index];
    if (!read.outline || read.text.empty()) return false;
    const auto disagrees = [&](const Sighting& other) {
        const bool other_engine =
            other.adapter != read.adapter || other.region_engine != read.region_engine;
        return other_engine && other.symbology == read.symbology && other.outline &&
               !other.text.empty() && !same_product(other.text, read.text) &&
               !whole_of(read, other) && outlines_overlap(*read.outline, *other.outline);
    };
    const auto own_before = own.begin() + static_cast<std::ptrdiff_t>(index);
    return std::any_of(earlier_.begin(), earlier_.end(), disagrees) ||
           std::any_of(own.begin(), own_before, disagrees);
}

}  // namespace quorvel
