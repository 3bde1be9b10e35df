// The "multi" scenes: several codes close together in one 1920 × 1080 frame, where one code's
// reads, outline or region can run into its neighbour's.
//
//   row_SYMBOLOGY  two or three symbols of one symbology side by side (2D) or one above the other
//                  (1D, bars parallel), a few modules apart, the group turned by 5 to 40°, so that
//                  their upright boxes overlap while the symbols do not
//   label          a shipping label: Code-128, ITF-14 in its bearer box, EAN-13 and printed lines
//   sheet_SYMB.    a 2 × 2 sheet of QR Codes or Data Matrix symbols, 2 to 4 modules apart
//   itfshort       a 6-, 8- or 10-digit ITF with an 8 to 10 module quiet zone, alone or beside
//                  another code
//   eanpair        two EAN-13 labels side by side (a UPC-E can be found inside an EAN-13's bars)
//   none           dense print and texture, no code
//
// Each code's group is its scene's kind, which is also the start of the scene's name, so that a
// wrong text is tallied with the codes it was found among. Texts are drawn from the set's seed.
#include <ZXing/GTIN.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "corpus/scene_set.h"
#include "corpus/scene_tools.h"
#include "fixtures/symbols.h"

namespace quorvel::corpus {
namespace {

using testing::Symbology;

struct MultiSet {
    unsigned seed;
    std::string prefix;  // starts the free texts, so no text of one set is met in the other
    int rows_per_symbology, labels, sheets_per_symbology, short_itfs, ean_pairs, code_free;
};
const MultiSet FIRST_SET{20261216, "MC", 12, 14, 8, 15, 14, 10};
const MultiSet HELD_OUT_SET{73310, "HX", 12, 14, 8, 15, 14, 10};

// Grey levels below this are ink.
constexpr int INK_BELOW = 128;
// Quiet zones of the printed layouts, in modules.
constexpr int LABEL_MARGIN_MODULES = 10;
constexpr int ITF14_BEARER_MODULES = 5;
// How far inside the frame a placed sheet stays, in pixels.
constexpr float FRAME_MARGIN = 12;

struct Code {
    Symbology symbology;
    std::string input;     // what libzint encodes
    std::string expected;  // what a reader reports
};

bool is_linear(Symbology s) { return s != Symbology::QRCode && s != Symbology::DataMatrix; }

std::string random_from(cv::RNG& rng, const std::string& alphabet, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out +=
            alphabet[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(alphabet.size())))];
    return out;
}

std::string digits(cv::RNG& rng, int count) { return random_from(rng, "0123456789", count); }

// A GTIN of `length` digits with its check digit; an EAN-13 never starts with 0, which would
// make it a UPC-A.
Code gtin(Symbology symbology, cv::RNG& rng, int length) {
    std::string body = digits(rng, length - 1);
    if (symbology == Symbology::EAN13) body[0] = static_cast<char>('1' + rng.uniform(0, 9));
    const std::string full = body + ZXing::GTIN::ComputeCheckDigit(body);
    // libzint adds the check digit of EAN/UPC itself; an ITF it encodes as given.
    return {symbology, symbology == Symbology::ITF ? full : body, full};
}

Code random_code(Symbology symbology, cv::RNG& rng, const MultiSet& set) {
    const std::string alnum = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789";
    switch (symbology) {
        case Symbology::EAN13:
            return gtin(symbology, rng, 13);
        case Symbology::UPCA:
            return gtin(symbology, rng, 12);
        case Symbology::ITF:
            return gtin(symbology, rng, 14);  // ITF-14: a GTIN of 14 digits
        case Symbology::Code128: {
            const std::string t =
                set.prefix + random_from(rng, alnum, rng.uniform(4, 9)) + "/" + digits(rng, 2);
            return {symbology, t, t};
        }
        case Symbology::QRCode: {
            const std::string t = "https://example.net/" + set.prefix + "/" +
                                  random_from(rng, alnum, rng.uniform(6, 14));
            return {symbology, t, t};
        }
        default: {  // Data Matrix
            const std::string t = set.prefix + " LOT " +
                                  random_from(rng, alnum, rng.uniform(4, 8)) + " EXP 20" +
                                  digits(rng, 2);
            return {symbology, t, t};
        }
    }
}

// The symbol cut to its ink: layouts set their own gaps and quiet zones.
cv::Mat ink_of(const cv::Mat& symbol) {
    cv::Mat ink;
    cv::threshold(symbol, ink, INK_BELOW, 255, cv::THRESH_BINARY_INV);
    return symbol(cv::boundingRect(ink)).clone();
}

// Bars as tall as 30 to 50 % of the symbol's width, as printed labels have them.
cv::Mat render_ink(const Code& c, int module_px, cv::RNG& rng) {
    cv::Mat symbol = ink_of(testing::render_symbol(c.symbology, c.input, module_px));
    if (!is_linear(c.symbology)) return symbol;
    const int height = std::max(30, static_cast<int>(symbol.cols * rng.uniform(0.3, 0.5)));
    return ink_of(testing::render_symbol(c.symbology, c.input, module_px, height));
}

// The pieces laid out on white in a row (`across`) or a column, `gap` pixels between them,
// centred the other way, with `margin` of white all round.
cv::Mat lay_out(const std::vector<cv::Mat>& pieces, bool across, int gap, int margin) {
    int along = 0, thick = 0;
    for (const cv::Mat& p : pieces) {
        along += across ? p.cols : p.rows;
        thick = std::max(thick, across ? p.rows : p.cols);
    }
    along += gap * static_cast<int>(pieces.size() - 1);
    cv::Mat sheet(across ? thick + 2 * margin : along + 2 * margin,
                  across ? along + 2 * margin : thick + 2 * margin, CV_8UC1, cv::Scalar(255));
    int at = margin;
    for (const cv::Mat& p : pieces) {
        const int off = margin + (thick - (across ? p.rows : p.cols)) / 2;
        p.copyTo(
            sheet(across ? cv::Rect(at, off, p.cols, p.rows) : cv::Rect(off, at, p.cols, p.rows)));
        at += (across ? p.cols : p.rows) + gap;
    }
    return sheet;
}

// The sheet turned by `angle_deg`, each corner moved by up to `perspective` of its size, shrunk
// when it would not fit, at a random place inside the frame.
std::array<cv::Point2f, 4> place(cv::Size sheet, double angle_deg, double perspective,
                                 cv::RNG& rng) {
    std::array<cv::Point2f, 4> corners =
        turned_corners(sheet, angle_deg * CV_PI / 180, perspective, rng);
    cv::Rect2f extent = cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
    const float room_x = SCENE_WIDTH - 2 * FRAME_MARGIN, room_y = SCENE_HEIGHT - 2 * FRAME_MARGIN;
    const float shrink = std::min({1.0f, room_x / extent.width, room_y / extent.height});
    for (auto& p : corners) p *= shrink;
    extent = cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
    const float min_x = FRAME_MARGIN - extent.x, max_x = SCENE_WIDTH - FRAME_MARGIN - extent.br().x;
    const float min_y = FRAME_MARGIN - extent.y,
                max_y = SCENE_HEIGHT - FRAME_MARGIN - extent.br().y;
    const cv::Point2f centre(rng.uniform(min_x, std::max(min_x + 1, max_x)),
                             rng.uniform(min_y, std::max(min_y + 1, max_y)));
    for (auto& p : corners) p += centre;
    return corners;
}

double signed_angle(cv::RNG& rng, double lo, double hi) {
    return (rng.uniform(0, 2) ? 1 : -1) * rng.uniform(lo, hi);
}

// A scene: the sheet pasted onto a random background, degraded as a camera would.
struct Scene {
    cv::Mat image;
    int jpeg_quality;
};

Scene shoot(const cv::Mat& sheet, double angle_deg, int module_px, cv::RNG& rng) {
    cv::Mat scene = random_background(rng);
    const double perspective = rng.uniform(0, 3) == 0 ? rng.uniform(0.0, 0.12) : 0.0;
    paste_on_quad(scene, sheet, place(sheet.size(), angle_deg, perspective, rng));
    const Degradation d = random_degradation(rng, module_px);
    degrade(scene, d, rng);
    return {scene, d.jpeg_quality};
}

class Writer {
  public:
    Writer(const std::filesystem::path& dir, const MultiSet& set)
        : dir_(dir), set_(set), rng_(set.seed) {
        std::filesystem::create_directories(dir);
    }

    int written() const { return written_; }

    // Two or three symbols of one symbology, a few modules apart, turned together.
    void row(Symbology symbology, const std::string& group, int number) {
        const bool linear = is_linear(symbology);
        const int module_px = linear ? rng_.uniform(2, 5) : rng_.uniform(3, 6);
        const int count = rng_.uniform(0, 5) < 3 ? 3 : 2;
        std::vector<cv::Mat> pieces;
        std::vector<ExpectedCode> expected;
        for (int i = 0; i < count; ++i) {
            const Code c = random_code(symbology, rng_, set_);
            pieces.push_back(render_ink(c, module_px, rng_));
            expected.push_back({group, c.expected});
        }
        // 1D symbols stack with their bars parallel, which keeps each one's quiet zone.
        const cv::Mat sheet = lay_out(pieces, !linear, rng_.uniform(2, 6) * module_px,
                                      LABEL_MARGIN_MODULES * module_px);
        finish(numbered(group, number), sheet, signed_angle(rng_, 5, 40), module_px, expected);
    }

    // Code-128 over ITF-14 in its bearer box over EAN-13, with printed lines beside them.
    void label(int number) {
        const int module_px = rng_.uniform(2, 4);
        const Code c128 = random_code(Symbology::Code128, rng_, set_);
        const Code itf = random_code(Symbology::ITF, rng_, set_);
        const Code ean = random_code(Symbology::EAN13, rng_, set_);
        const int quiet = LABEL_MARGIN_MODULES * module_px;
        const cv::Mat lines = printed_lines(rng_.uniform(3, 6), module_px);
        const cv::Mat ean_and_text =
            lay_out({render_ink(ean, module_px, rng_), lines}, true, quiet, 0);
        const cv::Mat sheet =
            lay_out({render_ink(c128, module_px, rng_),
                     bearer_box(render_ink(itf, module_px, rng_), module_px), ean_and_text},
                    false, quiet, quiet);
        finish(numbered("label", number), sheet, signed_angle(rng_, 3, 30), module_px,
               {{"label", c128.expected}, {"label", itf.expected}, {"label", ean.expected}});
    }

    // Four symbols of one symbology in a 2 × 2 grid.
    void sheet(Symbology symbology, const std::string& group, int number) {
        const int module_px = rng_.uniform(3, 7);
        const int gap = rng_.uniform(2, 5) * module_px;
        std::vector<cv::Mat> rows;
        std::vector<ExpectedCode> expected;
        for (int r = 0; r < 2; ++r) {
            std::vector<cv::Mat> pieces;
            for (int c = 0; c < 2; ++c) {
                const Code code = random_code(symbology, rng_, set_);
                pieces.push_back(render_ink(code, module_px, rng_));
                expected.push_back({group, code.expected});
            }
            rows.push_back(lay_out(pieces, true, gap, 0));
        }
        const cv::Mat sheet = lay_out(rows, false, gap, LABEL_MARGIN_MODULES * module_px);
        finish(numbered(group, number), sheet, rng_.uniform(0.0, 40.0), module_px, expected);
    }

    // A short ITF, alone or beside a Code-128 or an EAN-13 across its quiet zone.
    void short_itf(int number) {
        const int module_px = rng_.uniform(2, 5);
        const int quiet = rng_.uniform(8, 11) * module_px;
        const std::string text = digits(rng_, 6 + 2 * rng_.uniform(0, 3));
        std::vector<cv::Mat> pieces = {render_ink({Symbology::ITF, text, text}, module_px, rng_)};
        std::vector<ExpectedCode> expected = {{"itfshort", text}};
        if (rng_.uniform(0, 2)) {
            const Code other =
                random_code(rng_.uniform(0, 2) ? Symbology::Code128 : Symbology::EAN13, rng_, set_);
            pieces.push_back(render_ink(other, module_px, rng_));
            expected.push_back({"itfshort", other.expected});
        }
        finish(numbered("itfshort", number), lay_out(pieces, true, quiet, quiet),
               signed_angle(rng_, 0, 30), module_px, expected);
    }

    // Two EAN-13 labels edge to edge, each with its own quiet zone.
    void ean_pair(int number) {
        const int module_px = rng_.uniform(2, 5);
        const int quiet = rng_.uniform(9, 12) * module_px;
        std::vector<cv::Mat> labels;
        std::vector<ExpectedCode> expected;
        for (int i = 0; i < 2; ++i) {
            const Code ean = random_code(Symbology::EAN13, rng_, set_);
            cv::Mat one = lay_out({render_ink(ean, module_px, rng_)}, true, 0, quiet);
            cv::rectangle(one, cv::Rect(0, 0, one.cols, one.rows), cv::Scalar(200), 1);
            labels.push_back(one);
            expected.push_back({"eanpair", ean.expected});
        }
        finish(numbered("eanpair", number),
               lay_out(labels, true, rng_.uniform(0, 3) * module_px, 0), signed_angle(rng_, 0, 15),
               module_px, expected);
    }

    // Dense print or texture on a page: small text, stripes, a grid of dots.
    void code_free(int number) {
        const int module_px = rng_.uniform(2, 4);
        cv::Mat page(rng_.uniform(500, 900), rng_.uniform(700, 1400), CV_8UC1, cv::Scalar(255));
        switch (rng_.uniform(0, 3)) {
            case 0:  // small print, line after line
                for (int y = 20; y < page.rows - 10; y += rng_.uniform(14, 24))
                    cv::putText(
                        page, random_from(rng_, "ABCDEFGH IJKLMNOP QRSTUV 0123456789 .,", 60),
                        {10, y}, cv::FONT_HERSHEY_PLAIN, rng_.uniform(0.8, 1.2), cv::Scalar(0), 1);
                break;
            case 1:  // stripes of random widths, like a printed pattern or a fabric
                for (int x = 0; x < page.cols;) {
                    const int w = rng_.uniform(1, 4) * module_px;
                    if (rng_.uniform(0, 2))
                        cv::rectangle(page, cv::Rect(x, 0, w, page.rows), cv::Scalar(0),
                                      cv::FILLED);
                    x += w;
                }
                break;
            default:  // a grid of dots and squares, like a halftone
                for (int y = 0; y < page.rows; y += 2 * module_px)
                    for (int x = 0; x < page.cols; x += 2 * module_px)
                        if (rng_.uniform(0, 3))
                            cv::rectangle(page, cv::Rect(x, y, module_px, module_px), cv::Scalar(0),
                                          cv::FILLED);
                break;
        }
        finish(numbered("none", number), page, rng_.uniform(-30.0, 30.0), module_px, {});
    }

  private:
    // An ITF-14's bearer box: a thick frame round the symbol and its quiet zone.
    cv::Mat bearer_box(const cv::Mat& itf, int module_px) const {
        const int quiet = LABEL_MARGIN_MODULES * module_px, bar = ITF14_BEARER_MODULES * module_px;
        cv::Mat boxed = lay_out({itf}, true, 0, quiet);
        cv::copyMakeBorder(boxed, boxed, bar, bar, bar, bar, cv::BORDER_CONSTANT, cv::Scalar(0));
        return boxed;
    }

    // Lines of small print, as an address block.
    cv::Mat printed_lines(int count, int module_px) {
        const int line_px = 6 * module_px;
        cv::Mat block(std::max(1, count) * line_px + module_px, 60 * module_px, CV_8UC1,
                      cv::Scalar(255));
        const double scale = line_px / 30.0;
        for (int i = 0; i < count; ++i)
            cv::putText(block, random_from(rng_, "ABCDEFGHKLMNPRSTUVW 0123456789-", 16),
                        {0, (i + 1) * line_px - module_px}, cv::FONT_HERSHEY_SIMPLEX, scale,
                        cv::Scalar(0), std::max(1, module_px / 2));
        return block;
    }

    void finish(const std::string& name, const cv::Mat& sheet, double angle_deg, int module_px,
                const std::vector<ExpectedCode>& expected) {
        const Scene s = shoot(sheet, angle_deg, module_px, rng_);
        write_codes_scene(dir_, name, s.image, s.jpeg_quality, expected);
        ++written_;
    }

    std::filesystem::path dir_;
    const MultiSet& set_;
    cv::RNG rng_;
    int written_ = 0;
};

struct RowKind {
    Symbology symbology;
    const char* group;
};
constexpr RowKind ROWS[] = {{Symbology::EAN13, "row_ean13"},
                            {Symbology::UPCA, "row_upca"},
                            {Symbology::Code128, "row_code128"},
                            {Symbology::DataMatrix, "row_datamatrix"},
                            {Symbology::QRCode, "row_qrcode"}};

int write_set(const std::filesystem::path& dir, const MultiSet& set) {
    Writer w(dir, set);
    for (const RowKind& r : ROWS)
        for (int i = 0; i < set.rows_per_symbology; ++i) w.row(r.symbology, r.group, i);
    for (int i = 0; i < set.labels; ++i) w.label(i);
    for (int i = 0; i < set.sheets_per_symbology; ++i) {
        w.sheet(Symbology::QRCode, "sheet_qrcode", i);
        w.sheet(Symbology::DataMatrix, "sheet_datamatrix", i);
    }
    for (int i = 0; i < set.short_itfs; ++i) w.short_itf(i);
    for (int i = 0; i < set.ean_pairs; ++i) w.ean_pair(i);
    for (int i = 0; i < set.code_free; ++i) w.code_free(i);
    return w.written();
}

}  // namespace

int write_multi_scenes(const std::filesystem::path& dir) { return write_set(dir, FIRST_SET); }

int write_held_out_multi_scenes(const std::filesystem::path& dir) {
    return write_set(dir, HELD_OUT_SET);
}

}  // namespace quorvel::corpus
