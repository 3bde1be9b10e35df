#include "workers/shared_frame.h"

#include <cstring>

namespace quorvel {

namespace {

// Slots start on page boundaries so growing one never shares a page with the next.
constexpr std::size_t SLOT_ALIGNMENT = 4096;
// Larger than any camera frame this system meets; a guard against absurd geometry.
constexpr int MAX_IMAGE_SIDE = 1 << 15;

std::size_t aligned(std::size_t n) {
    return (n + SLOT_ALIGNMENT - 1) / SLOT_ALIGNMENT * SLOT_ALIGNMENT;
}

std::size_t packed_bytes(const cv::Mat& m) { return m.empty() ? 0 : m.total() * m.elemSize(); }

ImageRef copy_into(std::byte* base, std::size_t offset, const cv::Mat& image) {
    ImageRef ref;
    if (image.empty()) return ref;
    const std::size_t row_bytes = static_cast<std::size_t>(image.cols) * image.elemSize();
    ref = ImageRef{offset, image.rows, image.cols, image.type(), row_bytes};
    std::byte* out = base + offset;
    if (image.isContinuous()) {
        std::memcpy(out, image.data, row_bytes * static_cast<std::size_t>(image.rows));
    } else {
        for (int y = 0; y < image.rows; ++y)
            std::memcpy(out + row_bytes * static_cast<std::size_t>(y), image.ptr(y), row_bytes);
    }
    return ref;
}

}  // namespace

SharedFrame::SharedFrame() {
    if (auto memory = SharedMemory::create()) memory_ = std::move(*memory);
}

std::optional<FrameLocation> SharedFrame::write(const cv::Mat& frame, const cv::Mat& processed,
                                                unsigned busy_slots) {
    if (!valid()) return std::nullopt;
    const std::size_t frame_bytes = aligned(packed_bytes(frame));
    const std::size_t needed = frame_bytes + aligned(packed_bytes(processed));
    if (needed > slot_capacity_) {
        // Growing moves the slots; a worker still reading an old one gets a mixed image, but
        // only a call whose result is no longer wanted can still be reading.
        if (!memory_.reserve(needed * SLOT_COUNT)) return std::nullopt;
        slot_capacity_ = needed;
    }
    int slot = (last_slot_ + 1) % SLOT_COUNT;
    for (int i = 0; i < SLOT_COUNT; ++i) {
        const int candidate = (last_slot_ + 1 + i) % SLOT_COUNT;
        if (!(busy_slots & (1u << candidate))) {
            slot = candidate;
            break;
        }
    }
    last_slot_ = slot;
    const std::size_t base = slot_capacity_ * static_cast<std::size_t>(slot);
    FrameLocation where;
    where.slot = slot;
    where.frame = copy_into(memory_.data(), base, frame);
    where.processed = copy_into(memory_.data(), base + frame_bytes, processed);
    where.memory_size = memory_.size();
    return where;
}

bool supported_image_type(int type) {
    return type == CV_8UC1 || type == CV_8UC3 || type == CV_8UC4;
}

std::optional<cv::Mat> view_image(const SharedMemory& memory, const ImageRef& ref) {
    if (ref.rows == 0 && ref.cols == 0) return cv::Mat();
    if (ref.rows <= 0 || ref.cols <= 0 || ref.rows > MAX_IMAGE_SIDE || ref.cols > MAX_IMAGE_SIDE ||
        !supported_image_type(ref.type))
        return std::nullopt;
    const std::size_t element = static_cast<std::size_t>(CV_ELEM_SIZE(ref.type));
    const std::size_t row_bytes = static_cast<std::size_t>(ref.cols) * element;
    if (ref.step < row_bytes || ref.step > memory.size()) return std::nullopt;
    const std::size_t span = ref.step * static_cast<std::size_t>(ref.rows - 1) + row_bytes;
    if (ref.offset > memory.size() || span > memory.size() - ref.offset) return std::nullopt;
    // The view is mapped read-only: an engine that writes into its input ends its own call.
    auto* pixels = const_cast<std::byte*>(memory.data() + ref.offset);
    return cv::Mat(ref.rows, ref.cols, ref.type, pixels, ref.step);
}

}  // namespace quorvel
