/*
 * Checks the two gates an ITF read passes: one on the form of its text, one on repeated sightings
 * over time. Both tests are tables of cases run in a loop. The form check looks at a string alone,
 * while the confirmer keeps state between calls, so its sightings are fed in order with explicit
 * times and frame numbers.
 */
#include <gtest/gtest.h>

#include "judge/itf_gate.h"
#include "fixtures/pipeline_harness.h"

namespace quorvel {
namespace {

// Despite the function's name, a wrong check digit does not reject: 12345670 and 12345678 both
// pass. The accepted rows have 8, 14 and 20 digits.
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

TEST(ItfGate, ConfirmationOnTheThirdFrameWithinTheWindowOfTheFirst) {
    struct Sight {
        double at;  // seconds from start
        const char* data;
        // Repeats of a frame number count once: frames 7, 7, 8, 7, 9 give three sightings, so only
        // the last call confirms.
        long long frame;
    };
    struct Case {
        const char* what;
        // A slow pace widens the one-second window to three steps: at 0.4 s it is 1.2 s, so a
        // third sighting at 1.3 s is too late.
        double step_period;  // seconds a frame step takes; 0: none measured yet
        std::vector<Sight> sightings;
        // One answer per sighting; the loop indexes both lists with the same i, unchecked.
        std::vector<bool> answers;
    };
    const Case cases[] = {
        {"0.0/0.5/1.0 confirms", 0, {{0.0, "A", 1}, {0.5, "A", 2}, {1.0, "A", 3}},
         {false, false, true}},
        {"0.0/0.5/1.01 starts again", 0, {{0.0, "A", 1}, {0.5, "A", 2}, {1.01, "A", 3}},
         {false, false, false}},
        {"two texts alternating", 0,
         {{0.0, "A", 1}, {0.1, "B", 2}, {0.2, "A", 3}, {0.3, "B", 4}, {0.4, "A", 5}, {0.5, "B", 6}},
         {false, false, false, false, true, true}},
        {"a fourth sighting starts a new count", 0,
         {{0.0, "A", 1}, {0.0, "A", 2}, {0.0, "A", 3}, {0.0, "A", 4}}, {false, false, true, false}},
        {"expiry of another text does not disturb", 0,
         {{0.0, "B", 1}, {0.9, "A", 2}, {1.5, "A", 3}, {1.6, "A", 4}}, {false, false, false, true}},
        {"engines and quick looks reading one frame count once", 0,
         {{0.0, "A", 7}, {0.0, "A", 7}, {0.1, "A", 8}, {0.2, "A", 7}, {0.3, "A", 9}},
         {false, false, false, false, true}},
        // A turned ITF only the region stage reads: one sighting per 0.7 s step.
        {"steps of 0.7 s confirm on the third step", 0.7,
         {{0.0, "A", 1}, {0.7, "A", 20}, {1.4, "A", 41}}, {false, false, true}},
        {"without the measured pace they never would", 0,
         {{0.0, "A", 1}, {0.7, "A", 20}, {1.4, "A", 41}}, {false, false, false}},
        {"slow steps still drop a sighting older than three steps", 0.4,
         {{0.0, "A", 1}, {0.7, "A", 2}, {1.3, "A", 3}}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakeClock clock;
        const TimePoint start = clock.now();
        // A fresh confirmer per case, since nearly all cases reuse the text "A" and earlier counts
        // would carry over.
        ItfConfirmer confirmer;
        confirmer.set_step_period(c.step_period);
        for (std::size_t i = 0; i < c.sightings.size(); ++i) {
            const Sight& s = c.sightings[i];
            const auto now = start + std::chrono::duration_cast<TimePoint::duration>(
                                         std::chrono::duration<double>(s.at));
            // The call itself records the sighting, so it must run exactly once for each.
            EXPECT_EQ(confirmer._confirm_itf_detection(s.data, now, s.frame), c.answers[i])
                << "sighting " << i;
        }
    }
}

}  // namespace
}  // namespace quorvel
