/*
 * Checks when a code counts as a repeat and which outlines are on show. Registrations are kept per
 * text and label together with their time, while outlines are kept per text alone, so the two
 * sides are filled and checked separately. Time comes from a fake clock moved by hand, which makes
 * the one-second limit exact. The last test goes through the acceptance harness, where
 * registering, drawing and publishing happen together.
 */
#include <gtest/gtest.h>

#include "judge/detection_registry.h"
#include "fixtures/pipeline_harness.h"

namespace quorvel {
namespace {

using testing::FakeClock;

TEST(DetectionRegistry, RepeatRulesAgainstTime) {
    struct Case {
        const char* what;
        bool allow_duplicate;
        bool registered;
        double seconds_later;
        bool expect_repeat;
    };
    // With the switch off, a registered code stays a repeat even after an hour. With it on, it is
    // a repeat only while less than one second old: 0.99 still is, 1.0 no longer. A clock set back
    // gives an age of -5, which is below one second and so also a repeat.
    const Case cases[] = {
        {"never registered, switch off", false, false, 0.0, false},
        {"never registered, switch on", true, false, 0.0, false},
        {"switch off, an hour later", false, true, 3600.0, true},
        {"switch on, same pass", true, true, 0.0, true},
        {"switch on, 0.99 s", true, true, 0.99, true},
        {"switch on, exactly 1.0 s", true, true, 1.0, false},
        {"switch on, clock set back", true, true, -5.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        DetectionRegistry registry(clock);
        const TimePoint t0 = clock.now();
        if (c.registered) registry._mark_detected("ABC", "QR Code", t0);
        clock.advance(c.seconds_later);
        EXPECT_EQ(registry._is_duplicate("ABC", "QR Code", clock.now(), c.allow_duplicate),
                  c.expect_repeat);
    }
}

TEST(DetectionRegistry, RepeatsDoNotMoveTheStoredTime) {
    FakeClock clock;
    DetectionRegistry registry(clock);
    const TimePoint t0 = clock.now();
    registry._mark_detected("ABC", "QR Code", t0);
    clock.advance(0.6);
    // Asking at 0.6 s must not restart the second. If it did, the next question would find an age
    // of 0.4 s and report a repeat.
    ASSERT_TRUE(registry._is_duplicate("ABC", "QR Code", clock.now(), true));
    clock.advance(0.4);  // 1.0 s after the registration, 0.4 s after the repeat
    EXPECT_FALSE(registry._is_duplicate("ABC", "QR Code", clock.now(), true));
    EXPECT_EQ(registry.last_registration("ABC", "QR Code"), t0);
}

TEST(DetectionRegistry, LabelsMakeSeparateKeysButTextsShareOneOutline) {
    FakeClock clock;
    DetectionRegistry registry(clock);
    const TimePoint now = clock.now();
    registry._mark_detected("ABC", "QR Code", now);
    // Duplicates are not allowed here, so a registration under the same key would count at any
    // age; the different label alone makes this a new code.
    EXPECT_FALSE(registry._is_duplicate("ABC", "QRCode", now, false));
    registry._mark_detected("ABC", "QRCode", now);
    EXPECT_EQ(registry.history_size(), 2u);

    registry._draw_bbox(Polygon{{1, 1}, {2, 1}, {2, 2}}, std::string("OTHER"));
    registry._draw_bbox(Polygon{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, std::string("ABC"));
    clock.advance(0.5);
    // Drawing the same text again replaces the polygon and the time in place, without adding an
    // entry.
    registry._draw_bbox(Polygon{{5, 5}, {15, 5}, {15, 15}, {5, 15}}, std::string("ABC"));
    const auto& active = registry.active_detections();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].text, "OTHER");  // insertion order kept on re-registration
    EXPECT_EQ(active[1].text, "ABC");
    EXPECT_EQ(active[1].bbox[0], cv::Point2f(5, 5));
    EXPECT_EQ(active[1].last_seen, clock.now());

    // A missing outline or a missing text adds nothing. Of these three calls only the last counts,
    // taking the total from 2 to 3.
    registry._draw_bbox(std::nullopt, std::string("NOPOLY"));
    registry._draw_bbox(Polygon{{0, 0}}, std::nullopt);
    registry._draw_bbox(Polygon{{0, 0}}, std::string());  // an empty text is still a text
    EXPECT_EQ(registry.active_detections().size(), 3u);

    registry.clear();
    EXPECT_EQ(registry.history_size(), 0u);
    EXPECT_TRUE(registry.active_detections().empty());
    // After clear the registration is gone as well, so a code known before is new again.
    EXPECT_FALSE(registry._is_duplicate("ABC", "QR Code", now, false));
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// A code logged before and seen again is shown as known, for display only: its repeat time and
// its own outline stay as they were, and while its own outline is on show it gets no second one.
TEST(DetectionRegistry, AKnownCodeInViewIsShownWithoutRenewingItsRecord) {
    testing::AcceptanceHarness h;
    const Polygon spot{{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    // Sends one result through acceptance and returns how many were accepted as new: 1 the first
    // time, 0 for a repeat.
    const auto see = [&] {
        RawResult qr{"KNOWN", "QRCode", std::nullopt, spot};
        qr.symbology = Symbology::QRCode;
        EngineOutcome outcome;
        outcome.results = {qr};
        return h.accept(AdapterId::ZXing, outcome);
    };
    ASSERT_EQ(see(), 1);
    // The clock moves only when advanced, so this equals the time stored during the call above.
    const TimePoint logged = h.clock.now();

    h.clock.advance(0.5);
    EXPECT_EQ(see(), 0);
    EXPECT_TRUE(h.registry.known_detections().empty()) << "its own outline is still on show";

    h.registry.remove_active_if({true});  // the preview let it expire
    // Well past the one-second limit, yet the code is still a repeat, so its age does not help it
    // here. With its own outline gone, it moves to the known list.
    h.clock.advance(5.0);
    EXPECT_EQ(see(), 0);
    ASSERT_EQ(h.registry.known_detections().size(), 1u);
    EXPECT_EQ(h.registry.known_detections()[0].text, "KNOWN");
    EXPECT_EQ(h.registry.known_detections()[0].last_seen, h.clock.now());
    EXPECT_TRUE(h.registry.active_detections().empty());
    // Only the display entry carries the new time; the registration keeps the old one and no
    // second read is published.
    EXPECT_EQ(h.registry.last_registration("KNOWN", "QRCode"), logged);
    EXPECT_EQ(h.sink.reads.size(), 1u);

    h.registry.clear();
    EXPECT_TRUE(h.registry.known_detections().empty());
}

}  // namespace
}  // namespace quorvel
