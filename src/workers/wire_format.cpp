/*
 * Turns worker requests, answers and hellos into framed byte strings and back. The encoders write
 * bare values one after another, without tags or padding, so a decoder has to read the same widths
 * in the same order and a change on one side needs its twin on the other. Decoders take a body
 * already stripped of its length prefix, stop at the first read that fails and return nothing plus
 * a reason. The answer encoder checks no limits itself: bounded_outcome is the step that makes an
 * outcome fit what the decoder accepts.
 */
#include "workers/wire_format.h"

#include <algorithm>

#include "workers/wire_bytes.h"

namespace quorvel {

namespace {

// The first byte of a body. No kind is 0, so a zeroed body matches none of them. Requests travel
// the opposite way from hellos and answers, which is why each side's decoder refuses the other
// side's kinds.
enum class MessageKind : std::uint8_t { Hello = 1, Answer = 2, Request = 3 };

// The prefix counts the body alone, not its own four bytes: a 10-byte body becomes a 14-byte
// message that starts with the number 10.
std::string framed(ByteWriter& body) {
    ByteWriter message;
    message.put(static_cast<std::uint32_t>(body.bytes().size()));
    message.bytes() += body.bytes();
    // bytes() returns a reference to a member, so without the move the return would copy the whole
    // message.
    return std::move(message.bytes());
}

// Field by field, so struct padding stays off the wire: 8 + 4 + 4 + 4 + 8 = 28 bytes. The widths
// come from the field types of ImageRef, and retyping a field there changes the layout.
void put_image(ByteWriter& w, const ImageRef& image) {
    w.put(image.offset);
    w.put(image.rows);
    w.put(image.cols);
    w.put(image.type);
    w.put(image.step);
}

// Checks only that the bytes are there. Whether the geometry fits the mapped block is decided
// later by view_image.
bool get_image(ByteReader& r, ImageRef& image) {
    return r.get(image.offset) && r.get(image.rows) && r.get(image.cols) && r.get(image.type) &&
           r.get(image.step);
}

// Bit i stands for entry i of DISPLAY_NAMES, so entries 0 and 3 switched on give 1 + 8 = 9. The
// field holds 16 bits; a table with more entries needs a wider type here, in switches_from and in
// decode_request.
std::uint16_t switch_bits(const CodeTypeSwitches& switches) {
    std::uint16_t bits = 0;
    for (std::size_t i = 0; i < DISPLAY_NAMES.size(); ++i)
        if (switches.at(i)) bits |= static_cast<std::uint16_t>(1u << i);
    return bits;
}

// Sets the off switches as well as the on ones, so no default of CodeTypeSwitches survives. Bits
// past the end of the table are ignored.
CodeTypeSwitches switches_from(std::uint16_t bits) {
    CodeTypeSwitches switches;
    for (std::size_t i = 0; i < DISPLAY_NAMES.size(); ++i) switches.set_at(i, (bits >> i) & 1u);
    return switches;
}

// The shifts bind tighter than the ors, so each flag lands on its own bit: ZBar and ZXing
// available alone give 1 + 8 = 9. The positions are shared with flags_from.
std::uint8_t flag_bits(const EngineFlags& f) {
    return static_cast<std::uint8_t>(f.ZBAR_AVAILABLE | f.ZBAR_SUPPORTS_PDF417 << 1 |
                                     f.LIBDMTX_AVAILABLE << 2 | f.ZXING_AVAILABLE << 3 |
                                     f.PDF417_DECODER_AVAILABLE << 4 |
                                     f.REGION_STAGE_AVAILABLE << 5);
}

// The masks 1 to 32 are the shifts 0 to 5 of flag_bits. Bits 6 and 7 are ignored, not refused.
EngineFlags flags_from(std::uint8_t bits) {
    EngineFlags f;
    f.ZBAR_AVAILABLE = bits & 1u;
    f.ZBAR_SUPPORTS_PDF417 = bits & 2u;
    f.LIBDMTX_AVAILABLE = bits & 4u;
    f.ZXING_AVAILABLE = bits & 8u;
    f.PDF417_DECODER_AVAILABLE = bits & 16u;
    f.REGION_STAGE_AVAILABLE = bits & 32u;
    return f;
}

// Flags are written as 0 or 1, so another value means the reader is out of step with the writer.
bool valid_bool(std::uint8_t b) { return b <= 1; }

// Outlines beyond the bounds are left out: skipping fewer regions costs time, never a read.
void put_outlines(ByteWriter& w, const std::vector<Polygon>& outlines) {
    // The count goes out before the outlines, so the ones that fit are picked first, by pointer to
    // spare copying them. Of 70 outlines with 3 over the point limit, 67 qualify and the first 64
    // are sent.
    std::vector<const Polygon*> kept;
    for (const Polygon& p : outlines)
        if (p.size() <= MAX_POLYGON_POINTS && kept.size() < MAX_SKIP_OUTLINES) kept.push_back(&p);
    w.put(static_cast<std::uint32_t>(kept.size()));
    for (const Polygon* p : kept) {
        w.put(static_cast<std::uint32_t>(p->size()));
        for (const cv::Point2f& point : *p) {
            w.put(point.x);
            w.put(point.y);
        }
    }
}

// Both counts are checked before the resize they feed, which caps the allocation at 64 outlines of
// 64 points. A failure can leave `outlines` partly filled; decode_request then drops the whole
// request.
bool get_outlines(ByteReader& r, std::vector<Polygon>& outlines) {
    std::uint32_t count = 0;
    if (!r.get(count) || count > MAX_SKIP_OUTLINES) return false;
    outlines.resize(count);
    for (Polygon& p : outlines) {
        std::uint32_t points = 0;
        if (!r.get(points) || points > MAX_POLYGON_POINTS) return false;
        p.resize(points);
        for (cv::Point2f& point : p)
            if (!r.get(point.x) || !r.get(point.y)) return false;
    }
    return true;
}

// Starts after the kind byte, which decode_worker_message has already taken, and leaves the check
// for trailing bytes to it.
std::optional<WorkerAnswer> decode_answer(ByteReader& r, std::string& error) {
    WorkerAnswer answer;
    EngineOutcome& o = answer.outcome;
    std::uint8_t failed = 0;
    std::int32_t read_count = 0;
    std::uint32_t result_count = 0;
    if (!r.get(answer.sequence) || !r.get(failed) || !valid_bool(failed)) {
        error = "answer header cut short";
        return std::nullopt;
    }
    o.failed = failed;
    // Read whether or not `failed` is set, because bounded_outcome can leave a note about cut
    // results in an outcome that did not fail.
    if (!r.get_bytes(o.failure, MAX_FAILURE_TEXT_BYTES)) {
        error = "failure text missing or too long";
        return std::nullopt;
    }
    if (!r.get(read_count) || read_count < 0 || read_count > MAX_READ_COUNT) {
        error = "read count missing or out of range";
        return std::nullopt;
    }
    o.read_count = read_count;
    if (!r.get(result_count) || result_count > MAX_RESULTS) {
        error = "result count missing or too large";
        return std::nullopt;
    }
    o.results.reserve(result_count);
    for (std::uint32_t i = 0; i < result_count; ++i) {
        RawResult res;
        if (!r.get_bytes(res.data, MAX_PAYLOAD_BYTES)) {
            error =
                "payload missing or longer than " + std::to_string(MAX_PAYLOAD_BYTES) + " bytes";
            return std::nullopt;
        }
        if (!r.get_bytes(res.type_name, MAX_TYPE_NAME_BYTES)) {
            error = "type name missing or too long";
            return std::nullopt;
        }
        std::uint8_t has_code = 0, has_polygon = 0;
        std::int32_t code = 0;
        // The code is on the wire even when there is none, so `has_code` is what tells a missing
        // code from a real code of 0.
        if (!r.get(has_code) || !valid_bool(has_code) || !r.get(code)) {
            error = "type code cut short";
            return std::nullopt;
        }
        if (has_code) res.type_code = code;
        std::uint32_t points = 0;
        // Without a polygon the point count must be 0. A polygon with no points is accepted and
        // stays distinct from no polygon.
        if (!r.get(has_polygon) || !valid_bool(has_polygon) || !r.get(points) ||
            points > MAX_POLYGON_POINTS || (!has_polygon && points != 0)) {
            error = "polygon header cut short or too many points";
            return std::nullopt;
        }
        if (has_polygon) {
            Polygon polygon;
            for (std::uint32_t p = 0; p < points; ++p) {
                float x = 0, y = 0;
                if (!r.get(x) || !r.get(y)) {
                    error = "polygon point cut short";
                    return std::nullopt;
                }
                polygon.emplace_back(x, y);
            }
            res.polygon = std::move(polygon);
        }
        std::uint8_t engine = 0, evidence_only = 0, quiet_zone = 0;
        // `pass` is read straight into its field, so that field has to be as wide as the 32-bit
        // integer encode_answer writes.
        if (!r.get(res.pass) || !r.get(engine) || !r.get(evidence_only) || !r.get(quiet_zone)) {
            error = "pass, engine or flags cut short";
            return std::nullopt;
        }
        // Checked before the cast to Engine. Pdf417Decoder serves as the highest value, so an
        // enumerator added after it is refused until this bound moves.
        if (engine > static_cast<std::uint8_t>(Engine::Pdf417Decoder) || evidence_only > 1 ||
            quiet_zone > 1) {
            error = "unknown engine or flag";
            return std::nullopt;
        }
        res.engine = static_cast<Engine>(engine);
        res.evidence_only = evidence_only != 0;
        res.quiet_zone = quiet_zone != 0;
        if (!r.get_bytes(res.symbology_id, MAX_TYPE_NAME_BYTES)) {
            error = "symbology identifier missing or too long";
            return std::nullopt;
        }
        // The symbology as its adapter named it: 0 for none, else its index in the table + 1.
        std::uint8_t symbology = 0;
        // A value equal to the table size is valid because of the + 1: with 10 entries, 10 names
        // entry 9.
        if (!r.get(symbology) || symbology > SYMBOLOGIES.size()) {
            error = "symbology missing or unknown";
            return std::nullopt;
        }
        if (symbology > 0) res.symbology = SYMBOLOGIES[symbology - 1].symbology;
        o.results.push_back(std::move(res));
    }
    return answer;
}

}  // namespace

// put takes its width from the argument's type, so the casts are what fix the layout of enums,
// flags and the frame count.
std::string encode_request(const WorkerRequest& q) {
    ByteWriter w;
    w.put(static_cast<std::uint8_t>(MessageKind::Request));
    w.put(q.sequence);
    w.put(static_cast<std::uint8_t>(q.adapter));
    w.put(static_cast<std::uint8_t>(q.fault));
    w.put(static_cast<std::int64_t>(q.frame_count));
    w.put(switch_bits(q.code_types));
    w.put(flag_bits(q.flags));
    w.put(static_cast<std::uint8_t>(q.barcode_detector_present));
    w.put(static_cast<std::uint8_t>(q.quick_look));
    put_image(w, q.frame);
    put_image(w, q.processed);
    w.put(q.memory_size);
    put_outlines(w, q.skip_outlines);
    put_outlines(w, q.held_spots);
    return framed(w);
}

std::optional<WorkerRequest> decode_request(std::string_view body, std::string& error) {
    ByteReader r(body);
    WorkerRequest q;
    std::uint8_t kind = 0, adapter = 0, fault = 0, flags = 0, detector = 0, quick = 0;
    std::int64_t frame_count = 0;
    std::uint16_t switches = 0;
    // The order of this chain is the wire order, and the first read that runs short stops the
    // rest.
    const bool complete = r.get(kind) && r.get(q.sequence) && r.get(adapter) && r.get(fault) &&
                          r.get(frame_count) && r.get(switches) && r.get(flags) &&
                          r.get(detector) && r.get(quick) && get_image(r, q.frame) &&
                          get_image(r, q.processed) && r.get(q.memory_size) &&
                          get_outlines(r, q.skip_outlines) && get_outlines(r, q.held_spots);
    // Leftover bytes are refused too, since they mean that the two ends disagree about the layout.
    if (!complete || r.remaining() != 0 ||
        kind != static_cast<std::uint8_t>(MessageKind::Request)) {
        error = "malformed request";
        return std::nullopt;
    }
    // These bounds guard the casts below. The adapter test relies on AdapterId values running from
    // 0 without gaps up to the length of DISPATCH_ORDER, and the fault test on Spin being the last
    // fault.
    if (adapter >= DISPATCH_ORDER.size() || fault > static_cast<std::uint8_t>(WorkerFault::Spin) ||
        !valid_bool(detector) || !valid_bool(quick)) {
        error = "request value out of range";
        return std::nullopt;
    }
    q.adapter = static_cast<AdapterId>(adapter);
    q.fault = static_cast<WorkerFault>(fault);
    q.frame_count = frame_count;
    q.code_types = switches_from(switches);
    q.flags = flags_from(flags);
    q.barcode_detector_present = detector;
    q.quick_look = quick;
    return q;
}

std::string encode_answer(const WorkerAnswer& a) {
    ByteWriter w;
    const EngineOutcome& o = a.outcome;
    w.put(static_cast<std::uint8_t>(MessageKind::Answer));
    w.put(a.sequence);
    w.put(static_cast<std::uint8_t>(o.failed));
    w.put_bytes(o.failure);
    w.put(static_cast<std::int32_t>(o.read_count));
    w.put(static_cast<std::uint32_t>(o.results.size()));
    for (const RawResult& r : o.results) {
        w.put_bytes(r.data);
        w.put_bytes(r.type_name);
        // A missing code or polygon still takes up its flag and a 0, so the decoder reads the same
        // fields either way.
        w.put(static_cast<std::uint8_t>(r.type_code.has_value()));
        w.put(static_cast<std::int32_t>(r.type_code.value_or(0)));
        w.put(static_cast<std::uint8_t>(r.polygon.has_value()));
        w.put(static_cast<std::uint32_t>(r.polygon ? r.polygon->size() : 0));
        if (r.polygon)
            for (const cv::Point2f& p : *r.polygon) {
                w.put(p.x);
                w.put(p.y);
            }
        w.put(static_cast<std::int32_t>(r.pass));
        w.put(static_cast<std::uint8_t>(r.engine));
        w.put(static_cast<std::uint8_t>(r.evidence_only));
        w.put(static_cast<std::uint8_t>(r.quiet_zone));
        w.put_bytes(r.symbology_id);
        // Shifted by one so that 0 can mean none. One byte leaves room for 255 table entries.
        w.put(static_cast<std::uint8_t>(r.symbology ? index_of(*r.symbology) + 1 : 0));
    }
    return framed(w);
}

// Ten bytes in all: the 4-byte prefix, then a body of 1 + 4 + 1.
std::string encode_hello(const WorkerHello& hello) {
    ByteWriter w;
    w.put(static_cast<std::uint8_t>(MessageKind::Hello));
    w.put(hello.version);
    w.put(static_cast<std::uint8_t>(hello.family));
    return framed(w);
}

// Passes the number on as it stands and does not wait for the body to arrive, so the caller
// applies the size limit and checks that enough bytes are there.
std::optional<std::size_t> announced_body_length(std::string_view buffer) {
    std::uint32_t length = 0;
    ByteReader r(buffer);
    if (!r.get(length)) return std::nullopt;
    return length;
}

// On success exactly one of `hello` and `answer` is set. The protocol version is read but not
// compared here; that is left to the caller.
std::optional<WorkerMessage> decode_worker_message(std::string_view body, std::string& error) {
    ByteReader r(body);
    std::uint8_t kind = 0;
    if (!r.get(kind)) {
        error = "empty message";
        return std::nullopt;
    }
    WorkerMessage message;
    if (kind == static_cast<std::uint8_t>(MessageKind::Hello)) {
        WorkerHello hello;
        std::uint8_t family = 0;
        if (!r.get(hello.version) || !r.get(family) || family >= ENGINE_FAMILIES.size()) {
            error = "malformed hello";
            return std::nullopt;
        }
        hello.family = static_cast<EngineFamily>(family);
        message.hello = hello;
    } else if (kind == static_cast<std::uint8_t>(MessageKind::Answer)) {
        // decode_answer has already put its reason in `error`, so it is passed up unchanged.
        message.answer = decode_answer(r, error);
        if (!message.answer) return std::nullopt;
    } else {
        error = "unknown message kind " + std::to_string(kind);
        return std::nullopt;
    }
    if (r.remaining() != 0) {
        error = "trailing bytes after the message";
        return std::nullopt;
    }
    return message;
}

// Works on its own copy. Text and read count are brought into range first, so the early return
// below already hands back an outcome that fits.
EngineOutcome bounded_outcome(EngineOutcome outcome) {
    if (outcome.failure.size() > MAX_FAILURE_TEXT_BYTES)
        outcome.failure.resize(MAX_FAILURE_TEXT_BYTES);
    outcome.read_count = std::clamp(outcome.read_count, 0, MAX_READ_COUNT);
    // A result too big for the wire is cut alone, and past MAX_RESULTS the rest are cut: the
    // reads that fit still count, and the failure text says what was lost.
    const auto too_big = [](const RawResult& r) {
        return r.data.size() > MAX_PAYLOAD_BYTES || r.type_name.size() > MAX_TYPE_NAME_BYTES ||
               r.symbology_id.size() > MAX_TYPE_NAME_BYTES ||
               (r.polygon && r.polygon->size() > MAX_POLYGON_POINTS);
    };
    const std::size_t reported = outcome.results.size();
    const auto oversized =
        static_cast<std::size_t>(std::count_if(outcome.results.begin(), outcome.results.end(), too_big));
    if (oversized == 0 && reported <= MAX_RESULTS) return outcome;
    // Oversized results go before the count is capped, so they use up none of the MAX_RESULTS
    // places. With 300 results, 10 of them oversized, 290 remain, `over_count` is 34 and the text
    // reports 44 cut.
    std::erase_if(outcome.results, too_big);
    // The min keeps this unsigned subtraction from wrapping when fewer than MAX_RESULTS are left.
    const std::size_t over_count = outcome.results.size() - std::min(outcome.results.size(), MAX_RESULTS);
    outcome.results.resize(outcome.results.size() - over_count);
    std::string cut = "engine gave " + std::to_string(reported) + " results, " +
                      std::to_string(oversized + over_count) + " cut (";
    if (oversized > 0) cut += std::to_string(oversized) + " too big to pass on";
    if (oversized > 0 && over_count > 0) cut += ", ";
    if (over_count > 0) cut += std::to_string(over_count) + " past the first " +
                               std::to_string(MAX_RESULTS);
    cut += ")";
    // The engine's own text goes first, and the whole is trimmed again because the added note can
    // push it past the limit.
    outcome.failure = (outcome.failure.empty() ? cut : outcome.failure + "; " + cut)
                          .substr(0, MAX_FAILURE_TEXT_BYTES);
    return outcome;
}

}  // namespace quorvel
