#include <gtest/gtest.h>

#include "bookkeeping/itf_gate.h"
#include "fixtures/pipeline_harness.h"

namespace quorvel {
namespace {

TEST(ItfGate, FormTest) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"12345", false},                  // odd length
        {"1234", false},                   // too short
        {"1234567890123456789012", false}, // 22 digits
        {"1234567890123A", false},         // a letter
        {"12345670", true},                // check digit right
        {"12345678", true},                // check digit wrong: still the form of ITF data
        {"00012345678905", true},
        {"12345678901234567890", true},    // 20 digits
    };
    for (const auto& [data, expected] : cases) EXPECT_EQ(_validate_itf_checksum(data), expected) << data;
}

TEST(ItfGate, ConfirmationOnTheThirdSightingWithinOneSecondOfTheFirst) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, const char*>> sightings;  // seconds from start, data
        std::vector<bool> answers;
    };
    const Case cases[] = {
        {"0.0/0.5/1.0 confirms", {{0.0, "A"}, {0.5, "A"}, {1.0, "A"}}, {false, false, true}},
        {"0.0/0.5/1.01 starts again", {{0.0, "A"}, {0.5, "A"}, {1.01, "A"}}, {false, false, false}},
        {"two texts alternating",
         {{0.0, "A"}, {0.1, "B"}, {0.2, "A"}, {0.3, "B"}, {0.4, "A"}, {0.5, "B"}},
         {false, false, false, false, true, true}},
        {"a fourth sighting starts a new count",
         {{0.0, "A"}, {0.0, "A"}, {0.0, "A"}, {0.0, "A"}}, {false, false, true, false}},
        {"expiry of another text does not disturb",
         {{0.0, "B"}, {0.9, "A"}, {1.5, "A"}, {1.6, "A"}}, {false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakeClock clock;
        const TimePoint start = clock.now();
        ItfConfirmer confirmer;
        for (std::size_t i = 0; i < c.sightings.size(); ++i) {
            const auto& [at, data] = c.sightings[i];
            const auto now = start + std::chrono::duration_cast<TimePoint::duration>(
                                         std::chrono::duration<double>(at));
            EXPECT_EQ(confirmer._confirm_itf_detection(data, now), c.answers[i]) << "sighting " << i;
        }
    }
}

}  // namespace
}  // namespace quorvel
