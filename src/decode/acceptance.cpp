#include "decode/acceptance.h"

namespace quorvel {

bool publish_if_new(AcceptContext& ctx, TimePoint now, const std::string& data,
                    const std::string& label, const std::optional<Polygon>& polygon) {
    if (ctx.registry._is_duplicate(data, label, now, ctx.allow_duplicate)) return false;
    ctx.registry._mark_detected(data, label, now);
    if (polygon) ctx.registry._draw_bbox(polygon, data);
    ctx.publisher._push_result(now, data, label, polygon);
    return true;
}

ItfVerdict pass_itf_gate(AcceptContext& ctx, const std::string& data, TimePoint now) {
    if (!_validate_itf_checksum(data)) return ItfVerdict::Invalid;
    if (!ctx.itf._confirm_itf_detection(data, now)) return ItfVerdict::Unconfirmed;
    return ItfVerdict::Pass;
}

}  // namespace quorvel
