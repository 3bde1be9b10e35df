#include "decode/pdf417_adapter.h"

#include <exception>
#include <opencv2/imgproc.hpp>
#include <string>
#include <string_view>

#include "decode/pdf417_decoder.h"
#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

const std::string PDF417_LABEL = "PDF417";
constexpr long long PROGRESS_LINES_EVERY_N_FRAMES = 10;
constexpr long long FAILURE_LINES_EVERY_N_FRAMES = 100;
constexpr std::size_t LOGGED_CHARACTERS = 50;

// The first `characters` UTF-8 characters of `text`.
std::string_view utf8_prefix(std::string_view text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == characters) return text.substr(0, i);
    }
    return text;
}

}  // namespace

EngineOutcome read_with_pdf417_decoder(const FrameInput& input) {
    // A fresh image: converting into a header that shares the frame's pixels would swap the
    // channels of the caller's frame in place.
    cv::Mat rgb;
    if (input.frame.channels() == 3)
        cv::cvtColor(input.frame, rgb, cv::COLOR_BGR2RGB);
    else
        rgb = input.frame;

    Pdf417Decoder decoder(rgb);
    EngineOutcome outcome;
    if (decoder.decode() <= 0) return outcome;
    // Only the first symbol counts, even when the decoder found more.
    const std::string& text = decoder.text(0);
    if (!text.empty()) {
        outcome.results.push_back({text, PDF417_LABEL, std::nullopt, std::nullopt, 1, Engine::Pdf417Decoder});
        outcome.results.back().symbology = Symbology::PDF417;
    }
    return outcome;
}

void type_pdf417_decoder_reads(const EngineOutcome& outcome, const ReadTyping& typing,
                               std::vector<Read>& reads) {
    if (typing.frame_count % PROGRESS_LINES_EVERY_N_FRAMES == 0)
        diag("[PDF417デコーダ] フレーム" + std::to_string(typing.frame_count) + ": 検出処理実行中...");
    if (outcome.results.empty() || outcome.results.front().data.empty()) return;
    const std::string& text = outcome.results.front().data;
    diag("[PDF417デコーダ] 検出: PDF417, データ: " +
         std::string(utf8_prefix(text, LOGGED_CHARACTERS)) + "...");
    reads.push_back(Read{Symbology::PDF417, std::string(PDF417_LABEL), text, std::nullopt,
                         typing.witness});
}

}  // namespace quorvel
