#include "judge/read_screen.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "decode/dispatch.h"
#include "decode/opencv_barcode_adapter.h"
#include "decode/utf8.h"
#include "diagnostics/diagnostic_log.h"
#include "model/gtin.h"
#include "model/same_code.h"
#include "model/symbology.h"

namespace quorvel {

namespace {

const std::string ITF_KEY(display_name(Symbology::ITF));
const std::string CODE39_KEY(display_name(Symbology::Code39));

// The engines whose ITF reads pass the ITF gate (the region stage's reads are those of ZXing-C++
// and ZBar on straightened regions); the others publish theirs as they are.
bool gated_itf(AdapterId adapter, const std::string& symbology) {
    return symbology == ITF_KEY && (adapter == AdapterId::ZBar || adapter == AdapterId::ZXing ||
                                    adapter == AdapterId::Regions);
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

void ReadScreen::note_dropped(ScreenRule rule, AdapterId adapter, const Sighting& read) const {
    if (diagnostics_enabled())
        diag("[読取除外] " + std::string(name_of(rule)) + " " + std::string(adapter_name(adapter)) +
             ": " + read.text);
    if (explainer_ && *explainer_)
        (*explainer_)(ReadExplanation{Decision::Drop, name_of(rule), read.engine,
                                      adapter_name(adapter), frame_, read.symbology, read.text, 0, {}});
}

std::optional<ScreenRule> screen_rule_named(std::string_view name) {
    for (const ScreenRuleName& r : SCREEN_RULES)
        if (r.name == name) return r.rule;
    return std::nullopt;
}

std::string symbology_key(const RawResult& read) {
    if (!read.symbology) return read.type_name;  // a type no switch governs: only its own name
    return code_key(*read.symbology, {}).group;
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
                                 long long frame_count, const CodeTypeSwitches& code_types,
                                 const LengthLimits& limits) {
    begin_frame(frame_count);
    const auto sighting = [&](const RawResult& r) {
        // An adapter with one engine is that engine, whatever a result says.
        const bool mixed = adapter == AdapterId::Regions || adapter == AdapterId::OpenCvFallback ||
                           r.evidence_only;
        Sighting s{adapter,
                   mixed ? r.engine : engine_of(adapter),
                   symbology_key(r),
                   utf8_drop_invalid(r.data),
                   r.polygon,
                   true,
                   false,
                   r.symbology};
        s.quiet_zone = r.quiet_zone;
        return s;
    };
    const auto switched_off = [&](const RawResult& r) {
        return r.symbology && !code_types.at(index_of(*r.symbology));
    };
    second_looks_.clear();
    std::vector<RawResult> candidates;
    std::vector<Sighting> own;
    for (const RawResult& r : outcome.results) {
        // Second looks are evidence, never candidates for publication.
        if (r.evidence_only) {
            if (!switched_off(r)) second_looks_.push_back(sighting(r));
            continue;
        }
        candidates.push_back(r);
        own.push_back(sighting(r));
        own.back().evidence = !switched_off(r);
    }
    if (adapter == AdapterId::ZXing) zxing_ran_ = true;

    EngineOutcome kept{{}, outcome.read_count, outcome.failed, outcome.failure};
    std::vector<bool> let_by(own.size(), false);
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (!keeps(adapter, i, own, limits)) continue;
        let_by[i] = true;
        kept.results.push_back(candidates[i]);
        if (own[i].evidence && own[i].by_zxing() && own[i].symbology == ITF_KEY)
            zxing_itf_[own[i].text] = frame_;
    }

    for (std::size_t i = 0; i < own.size(); ++i) {
        Sighting& s = own[i];
        // An OpenCV read nothing backed is no evidence of a symbol: it would otherwise make a
        // later engine's right read of that spot a second text, or an ITF on another symbol.
        if (adapter == AdapterId::OpenCvBarcode && !let_by[i]) continue;
        if (!s.evidence) continue;
        if (s.symbology == ITF_KEY && !s.text.empty()) itf_recent_[s.text] = frame_;
        if (adapter != AdapterId::OpenCvBarcode && !s.text.empty()) read_elsewhere_[s.text] = frame_;
        earlier_.push_back(std::move(s));
    }
    return kept;
}

bool ReadScreen::keeps(AdapterId adapter, std::size_t index, const std::vector<Sighting>& own,
                       const LengthLimits& limits) {
    const Sighting& read = own[index];
    const auto drop = [&](ScreenRule rule) {
        note_dropped(rule, adapter, read);
        return false;
    };
    if (on(ScreenRule::EmptyText) && read.text.empty()) return drop(ScreenRule::EmptyText);
    if (on(ScreenRule::LengthLimits) && read.type && !limits.allows(*read.type, read.text))
        return drop(ScreenRule::LengthLimits);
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
    return true;
}

bool ReadScreen::itf_fragment(const Sighting& read, const std::vector<Sighting>& own) const {
    const auto contains_it = [&](const Sighting& other) {
        return other.symbology == ITF_KEY && other.text.size() > read.text.size() &&
               other.text.find(read.text) != std::string::npos;
    };
    if (frame_has(own, contains_it)) return true;
    const auto whole_of_it = [&](const auto& entry) {
        return entry.first.size() > read.text.size() &&
               entry.first.find(read.text) != std::string::npos;
    };
    return std::any_of(itf_recent_.begin(), itf_recent_.end(), whole_of_it) ||
           (steps_ && std::any_of(steps_->itf_recent_.begin(), steps_->itf_recent_.end(),
                                  whole_of_it));
}

bool ReadScreen::lies_on_other_symbol(const Sighting& read,
                                      const std::vector<Sighting>& own) const {
    if (!read.outline) return false;
    // OpenCV's barcode detector names no symbol a read can lie on: its quadrilateral may span
    // two symbols side by side, and its text may be an EAN/UPC it found in another symbology's
    // bars. Where another engine read its symbol too, that engine's outline stands for it.
    return frame_has(own, [&](const Sighting& other) {
        return other.adapter != AdapterId::OpenCvBarcode && other.symbology != read.symbology &&
               !other.text.empty() && other.outline && same_spot(*read.outline, *other.outline);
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
    return steps_ || frame_has(own, unexplained_itf) ||
           std::any_of(itf_recent_.begin(), itf_recent_.end(),
                       [&](const auto& entry) { return unexplained(entry.first); });
}

bool ReadScreen::unbacked_short_itf(const Sighting& read) const {
    return read.by_zbar() && zxing_ran_ && read.text.size() < ITF_14_DIGITS && !read.quiet_zone &&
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
               same_spot(*read.outline, *look.outline);
    });
}

}  // namespace quorvel
