#include "decode/libdmtx_adapter.h"

#include <dmtx.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "decode/preprocess.h"
#include "decode/utf8.h"
#include "diagnostics/diagnostic_log.h"
#include "platform/cpu_time.h"

namespace quorvel {

namespace {

// Without a time limit one noisy 720p frame keeps libdmtx searching for seconds. The limit is
// only checked between scans: decoding a region it has found is not bounded. It counts this
// thread's processor time rather than the clock, so that a loaded machine gets the same reads,
// later: libdmtx is given short slices of the clock and resumes its scan where one ended.
constexpr std::chrono::milliseconds DMTX_TIME_LIMIT{100};
constexpr long DMTX_SLICE_MS = 10;
constexpr std::size_t DMTX_MAX_COUNT = 5;
constexpr int DMTX_SHRINK = 1;
// libdmtx 0.7.7 aborts the process on images of one or two pixels on a side.
constexpr int DMTX_MIN_SIDE = 3;
constexpr double OTSU_CLAHE_CLIP_LIMIT = 3.0;
constexpr long long QUIET_NOTE_INTERVAL = 100;
constexpr std::string_view LABEL = "DATA_MATRIX";

enum Method : int { ORIGINAL = 0, OTSU = 1 };
constexpr std::array<std::string_view, 2> METHOD_NAMES = {"Original", "OTSU"};

struct ImageDeleter {
    void operator()(DmtxImage* p) const { dmtxImageDestroy(&p); }
};
struct DecodeDeleter {
    void operator()(DmtxDecode* p) const { dmtxDecodeDestroy(&p); }
};
struct RegionDeleter {
    void operator()(DmtxRegion* p) const { dmtxRegionDestroy(&p); }
};
struct MessageDeleter {
    void operator()(DmtxMessage* p) const { dmtxMessageDestroy(&p); }
};

// libdmtx counts rows from the bottom of the image; the polygon is the upright rectangle
// around the region's four corners in top-left image coordinates.
Polygon upright_rectangle(DmtxRegion& region, int image_height) {
    std::array<DmtxVector2, 4> corners = {{{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}}};
    double min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    for (DmtxVector2& c : corners) {
        dmtxMatrix3VMultiplyBy(&c, region.fit2raw);
        min_x = std::min(min_x, c.X);
        max_x = std::max(max_x, c.X);
        min_y = std::min(min_y, c.Y);
        max_y = std::max(max_y, c.Y);
    }
    const auto px = [](double v) { return static_cast<float>(std::lround(v * DMTX_SHRINK)); };
    const float left = px(min_x), right = px(max_x);
    const float top = static_cast<float>(image_height - 1) - px(max_y);
    const float bottom = static_cast<float>(image_height - 1) - px(min_y);
    return Polygon{{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// One libdmtx decode of a continuous 8-bit grey image.
std::vector<RawResult> decode_datamatrix(const cv::Mat& grey, int method) {
    std::vector<RawResult> out;
    if (grey.cols < DMTX_MIN_SIDE || grey.rows < DMTX_MIN_SIDE) return out;

    // libdmtx reads the pixels only; its API merely lacks the const.
    std::unique_ptr<DmtxImage, ImageDeleter> image(
        dmtxImageCreate(const_cast<unsigned char*>(grey.ptr<unsigned char>()), grey.cols, grey.rows,
                        DmtxPack8bppK));
    if (!image) throw std::runtime_error("dmtxImageCreate failed");
    std::unique_ptr<DmtxDecode, DecodeDeleter> decoder(dmtxDecodeCreate(image.get(), DMTX_SHRINK));
    if (!decoder) throw std::runtime_error("dmtxDecodeCreate failed");

    const std::chrono::nanoseconds started = thread_cpu_time();
    while (out.size() < DMTX_MAX_COUNT) {
        DmtxTime slice = dmtxTimeAdd(dmtxTimeNow(), DMTX_SLICE_MS);
        std::unique_ptr<DmtxRegion, RegionDeleter> region(
            dmtxRegionFindNext(decoder.get(), &slice));
        if (!region) {
            const bool scan_finished = !dmtxTimeExceeded(slice);
            if (scan_finished || thread_cpu_time() - started >= DMTX_TIME_LIMIT) break;
            continue;
        }
        std::unique_ptr<DmtxMessage, MessageDeleter> message(
            dmtxDecodeMatrixRegion(decoder.get(), region.get(), DmtxUndefined));
        if (!message) continue;
        RawResult r;
        r.data.assign(reinterpret_cast<const char*>(message->output),
                      static_cast<std::size_t>(std::max(message->outputIdx, 0)));
        r.type_name = std::string(LABEL);
        r.symbology = Symbology::DataMatrix;
        r.polygon = upright_rectangle(*region, grey.rows);
        r.pass = method;
        r.engine = Engine::Libdmtx;
        out.push_back(std::move(r));
    }
    return out;
}

// Keeps the first result of each distinct text, with the text it was compared by.
std::vector<std::pair<std::string, const RawResult*>> distinct_texts(
    const std::vector<RawResult>& results) {
    std::vector<std::pair<std::string, const RawResult*>> kept;
    std::unordered_set<std::string> seen;
    for (const RawResult& r : results) {
        std::string text = utf8_drop_invalid(r.data);
        if (seen.insert(text).second) kept.emplace_back(std::move(text), &r);
    }
    return kept;
}

std::string failure_kind(const std::exception& e) {
    if (dynamic_cast<const cv::Exception*>(&e)) return "cv::Exception";
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "std::bad_alloc";
    if (dynamic_cast<const std::runtime_error*>(&e)) return "std::runtime_error";
    return "std::exception";
}

}  // namespace

bool probe_libdmtx() { return dmtxVersion() != nullptr; }

EngineOutcome read_with_libdmtx(const FrameInput& input) {
    EngineOutcome outcome;
    if (!input.code_types["Data Matrix"] || !input.flags.LIBDMTX_AVAILABLE) return outcome;
    try {
        if (input.frame.empty()) return outcome;
        const cv::Mat grey = continuous(to_grey(input.frame));
        // The thresholded image costs a CLAHE and is needed only when the grey one yields nothing.
        const auto image_for = [&grey](int method) {
            return method == ORIGINAL ? grey
                                      : otsu_binarise(apply_clahe(grey, OTSU_CLAHE_CLIP_LIMIT));
        };
        for (int method : {ORIGINAL, OTSU}) {
            const std::string name(METHOD_NAMES[method]);
            try {
                std::vector<RawResult> found =
                    decode_datamatrix(continuous(image_for(method)), method);
                if (!found.empty()) {
                    if (diagnostics_enabled())
                        diag("[★DataMatrix検出成功★] " + name +
                             "方式: " + std::to_string(found.size()) + "個検出!");
                    outcome.results = std::move(found);
                    break;
                }
                if (input.frame_count % QUIET_NOTE_INTERVAL == 0 && diagnostics_enabled())
                    diag("[DataMatrix] " + name + "方式: 検出なし");
            } catch (const std::exception& e) {
                diag("[DataMatrix] " + name + "方式エラー: " + e.what());
            }
        }
        outcome.read_count = static_cast<int>(outcome.results.size());
    } catch (const std::exception& e) {
        return EngineOutcome{{}, 0, true, failure_kind(e) + ": " + e.what()};
    }
    return outcome;
}

void type_libdmtx_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                        std::vector<Read>& reads) {
    try {
        const auto kept = distinct_texts(outcome.results);
        if ((!kept.empty() || typing.frame_count % QUIET_NOTE_INTERVAL == 0) && diagnostics_enabled())
            diag("[DataMatrix] 検出処理完了: " + std::to_string(kept.size()) +
                 "個検出（重複除去後）");
        if (kept.empty()) return;
        if (diagnostics_enabled())
            diag("[DataMatrix検出] " + std::to_string(kept.size()) + "個のData Matrixを検出");
        for (const auto& [data, result] : kept) {
            if (diagnostics_enabled())
                diag("[DataMatrix検出] タイプ: " + std::string(LABEL) + ", データ: " + data + " (" +
                     std::to_string(utf8_code_points(data)) + "文字)");
            reads.push_back(Read{Symbology::DataMatrix, std::string(LABEL), data, result->polygon,
                                 typing.witness});
        }
    } catch (const std::exception& e) {
        diag("[DataMatrix検出エラー] " + failure_kind(e) + ": " + e.what());
    }
}

}  // namespace quorvel
