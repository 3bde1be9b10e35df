/*
 * Runs OpenCV's QR and barcode detectors and converts what they return into plain texts, integer
 * types and polygons. Corner matrices are first reshaped to one column of float points, then cut
 * into polygons. Barcode support depends on both the build macro and a successful construction at
 * run time, and has_barcode_detector reports the two as one answer. raw_results then joins the
 * parallel lists by index.
 */
#include "decode/opencv_detectors.h"

#include <algorithm>
#include <exception>
#include <opencv2/objdetect.hpp>
#include <string>
#if QUORVEL_HAVE_OPENCV_BARCODE
#include <opencv2/barcode.hpp>
#endif

#include "diagnostics/diagnostic_log.h"

namespace quorvel {

namespace {

// OpenCV's barcode detector divides by zero on images this small or smaller on a side.
constexpr int SMALLEST_BARCODE_IMAGE_SIDE = 51;

// Needs `points` as a single row or column of CV_32FC2 with at least first + count elements, since
// `at` checks neither in release builds.
Polygon to_polygon(const cv::Mat& points, int first, int count) {
    Polygon polygon;
    for (int i = first; i < first + count; ++i) polygon.push_back(points.at<cv::Point2f>(i));
    return polygon;
}

class RealOpenCvDetectors final : public OpenCvDetectors {
  public:
    RealOpenCvDetectors() {
#if QUORVEL_HAVE_OPENCV_BARCODE
        // Covers the barcode detector alone: qr_ is a member built before this body runs, so its
        // exceptions are not caught here.
        try {
            barcode_ = std::make_unique<cv::barcode::BarcodeDetector>();
        } catch (const std::exception& e) {
            diag(std::string("[エラー] BarcodeDetector初期化失敗: ") + e.what());
        }
#endif
    }

    bool has_barcode_detector() const override {
#if QUORVEL_HAVE_OPENCV_BARCODE
        return barcode_ != nullptr;
#else
        return false;
#endif
    }

    QrDetection detect_qr(const cv::Mat& image) override {
        QrDetection result;
        cv::Mat points;
        result.text = qr_.detectAndDecode(image, points);
        // Does not depend on the text, so corners can come back for a code that was located but
        // not decoded.
        if (!points.empty()) {
            cv::Mat flat = points.reshape(2, static_cast<int>(points.total()));
            flat.convertTo(flat, CV_32FC2);
            result.corners = to_polygon(flat, 0, static_cast<int>(flat.total()));
        }
        return result;
    }

    BarcodeDetection detect_barcodes(const cv::Mat& image) override {
        BarcodeDetection result;
#if QUORVEL_HAVE_OPENCV_BARCODE
        // Returns with ok still false, which callers treat as no result.
        if (!barcode_ || std::min(image.rows, image.cols) < SMALLEST_BARCODE_IMAGE_SIDE)
            return result;
        std::vector<cv::barcode::BarcodeType> types;
        cv::Mat points;
        result.ok = barcode_->detectAndDecode(image, result.texts, types, points);
        for (auto type : types) result.types.push_back(static_cast<int>(type));
        if (!points.empty()) {
            // Counting channels gives the number of x, y pairs: two symbols as a 2 × 4 two-channel
            // matrix give 8 · 2 / 2 = 8 rows.
            cv::Mat flat =
                points.reshape(2, static_cast<int>(points.total() * points.channels() / 2));
            flat.convertTo(flat, CV_32FC2);
            std::vector<Polygon> corners;
            // Eight points give polygons starting at 0 and 4; a remainder of fewer than four is
            // left out.
            for (int first = 0; first + 4 <= static_cast<int>(flat.total()); first += 4)
                corners.push_back(to_polygon(flat, first, 4));
            result.corners = std::move(corners);
        }
#else
        (void)image;
#endif
        return result;
    }

  private:
    cv::QRCodeDetector qr_;
#if QUORVEL_HAVE_OPENCV_BARCODE
    std::unique_ptr<cv::barcode::BarcodeDetector> barcode_;
#endif
};

}  // namespace

std::vector<RawResult> raw_results(BarcodeDetection found) {
    std::vector<RawResult> results;
    // The texts set the number of results: with three texts and two types, the third result has no
    // type code.
    for (std::size_t i = 0; i < found.texts.size(); ++i) {
        RawResult result;
        result.engine = Engine::OpenCvBarcode;
        result.data = std::move(found.texts[i]);
        if (i < found.types.size()) result.type_code = found.types[i];
        if (found.corners && i < found.corners->size()) result.polygon = (*found.corners)[i];
        results.push_back(std::move(result));
    }
    return results;
}

std::unique_ptr<OpenCvDetectors> create_opencv_detectors() {
    return std::make_unique<RealOpenCvDetectors>();
}

}  // namespace quorvel
